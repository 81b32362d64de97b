// The data the installer carries as resources and writes out whole.
#pragma once

#define IDR_CERTMGR_IMAGE 101
#define IDR_PUBLISHER_CERTIFICATE 102

#ifndef RC_INVOKED
namespace rk50inst {

struct EmbeddedData {
    const void* bytes = nullptr;
    unsigned long size = 0;
};

// The RCDATA resource with the id; empty when missing.
EmbeddedData LoadEmbeddedData(int id);

}  // namespace rk50inst
#endif
