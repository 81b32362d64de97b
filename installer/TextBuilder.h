// Bounded concatenation into fixed-size buffers: a text that does not fit is
// reported, never cut.
#pragma once

#include <cstddef>
#include <cwchar>

namespace rk50inst {

template <std::size_t N>
class TextBuilder {
public:
    TextBuilder() { text_[0] = L'\0'; }

    TextBuilder& operator<<(const wchar_t* part)
    {
        const std::size_t length = wcslen(part);
        if (!fits_ || length_ + length >= N) {
            fits_ = false;
            return *this;
        }
        wmemcpy(text_ + length_, part, length + 1);
        length_ += length;
        return *this;
    }

    bool fits() const { return fits_; }
    const wchar_t* text() const { return text_; }
    wchar_t* data() { return text_; }
    std::size_t length() const { return length_; }

private:
    wchar_t text_[N];
    std::size_t length_ = 0;
    bool fits_ = true;
};

}  // namespace rk50inst
