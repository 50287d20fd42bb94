#include "base/core/BaseOffsetInputStream.h"

#include <limits>

namespace base::core {

BaseOffsetInputStream::BaseOffsetInputStream(InputStream* inner, uint64_t baseOffset, bool closeInner)
    : DelegatingInputStream(inner, EndianMode::BIG), mBaseOffset(baseOffset), mCloseInner(closeInner) {}

BaseOffsetInputStream::~BaseOffsetInputStream() {}

SmartPtr<InputStream> BaseOffsetInputStream::create(SmartPtr<InputStream> const& stream, uint64_t offset,
                                                    bool closeInner) {
    uint64_t total = offset;
    bool closeAll = closeInner;
    SmartPtr<InputStream> s = stream;
    while (auto* view = dynamic_cast<BaseOffsetInputStream*>(s.get())) {
        closeAll = closeAll && view->mCloseInner;
        total += view->mBaseOffset;
        s = view->getInnerStream();
        if (total == 0 && closeAll)
            return s;
    }
    return SmartPtr<InputStream>(new BaseOffsetInputStream(s.get(), total, closeAll));
}

uint8_t BaseOffsetInputStream::readByte() {
    // Through this view's own readBytes, not forwarded: the byte is at the view's position.
    unsigned char byte;
    readReqBytes(&byte, 1);
    return byte;
}

uint64_t BaseOffsetInputStream::readBytes(unsigned char* buffer, uint64_t n) {
    // A position whose inner offset does not fit 64 bits is past any end.
    if (mPosition > std::numeric_limits<uint64_t>::max() - mBaseOffset)
        return 0;
    getInnerStream()->seek(mBaseOffset + mPosition);
    uint64_t got = getInnerStream()->readBytes(buffer, n);
    mPosition += got;
    return got;
}

void BaseOffsetInputStream::skipBytes(uint64_t n) {
    // Saturates rather than wrapping back to the start of the view.
    uint64_t const room = std::numeric_limits<uint64_t>::max() - mPosition;
    mPosition = n > room ? std::numeric_limits<uint64_t>::max() : mPosition + n;
}

bool BaseOffsetInputStream::canGetLength() { return getInnerStream()->canGetLength(); }

uint64_t BaseOffsetInputStream::getLength() const {
    uint64_t const inner = getInnerStream()->getLength();
    return inner < mBaseOffset ? 0 : inner - mBaseOffset;
}

void BaseOffsetInputStream::close() {
    if (mCloseInner)
        getInnerStream()->close();
}

}  // namespace base::core
