// The certificate tool's command line.
#include "installer/certmgr/CertMgrArguments.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using rk50cert::CertStore;

// The accepted cases are exactly six words: "-add", a non-empty certificate file, "-s", "-r",
// "localmachine" and a store of "root" or "TrustedPublisher", matched without regard to case.
// Refused cases include currentuser, any other store, a missing or extra word, another verb and no
// words at all.
TEST(CertMgrArguments, AcceptsExactlyTheInstallersForms)
{
    const struct {
        std::vector<const wchar_t*> words;
        bool accepted;
        CertStore store;
    } cases[] = {
        {{L"-add", L"C:\\A B\\Brevant.cer", L"-s", L"-r", L"localmachine", L"root"}, true, CertStore::Root},
        {{L"-ADD", L"x.cer", L"-S", L"-R", L"LocalMachine", L"TrustedPublisher"}, true, CertStore::TrustedPublisher},
        {{L"-add", L"x.cer", L"-s", L"-r", L"currentuser", L"root"}, false, CertStore::Root},
        {{L"-add", L"x.cer", L"-s", L"-r", L"localmachine", L"my"}, false, CertStore::Root},
        {{L"-add", L"", L"-s", L"-r", L"localmachine", L"root"}, false, CertStore::Root},
        {{L"-add", L"x.cer", L"-s", L"-r", L"localmachine"}, false, CertStore::Root},
        {{L"-add", L"x.cer", L"-s", L"-r", L"localmachine", L"root", L"extra"}, false, CertStore::Root},
        {{L"-del", L"x.cer", L"-s", L"-r", L"localmachine", L"root"}, false, CertStore::Root},
        {{L"/?"}, false, CertStore::Root},
        {{}, false, CertStore::Root},
    };
    for (const auto& c : cases) {
        // A fresh request each pass shows that an accepted parse points certificateFile at the
        // second word itself. A refused parse leaves it null.
        rk50cert::CertMgrRequest request;
        const bool accepted =
            rk50cert::ParseCertMgrArguments(static_cast<int>(c.words.size()), c.words.data(), request);
        EXPECT_EQ(accepted, c.accepted) << c.words.size() << " words";
        if (accepted) {
            EXPECT_EQ(request.store, c.store);
            EXPECT_STREQ(request.certificateFile, c.words[1]);
        } else {
            EXPECT_EQ(request.certificateFile, nullptr);
        }
    }
    // The store name comes from the enum with its own spelling, whatever case the command line
    // used.
    EXPECT_STREQ(rk50cert::SystemStoreName(CertStore::Root), L"Root");
    EXPECT_STREQ(rk50cert::SystemStoreName(CertStore::TrustedPublisher), L"TrustedPublisher");
}

}  // namespace
