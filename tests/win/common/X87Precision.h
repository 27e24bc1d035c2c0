// The x87 precision control set for a scope and restored after it: hosts run
// with 24, 53 or 64 bits, and results must not depend on which.
#pragma once

namespace cmtest {

class X87Precision {
public:
    explicit X87Precision(int bits) {
        __asm__ volatile("fnstcw %0" : "=m"(saved_));
        const unsigned short field = bits == 24 ? 0x000 : bits == 53 ? 0x200 : 0x300;
        const unsigned short cw = static_cast<unsigned short>((saved_ & ~0x300) | field);
        __asm__ volatile("fldcw %0" : : "m"(cw));
    }
    X87Precision(const X87Precision&) = delete;
    X87Precision& operator=(const X87Precision&) = delete;
    ~X87Precision() { __asm__ volatile("fldcw %0" : : "m"(saved_)); }

private:
    unsigned short saved_;
};

}  // namespace cmtest
