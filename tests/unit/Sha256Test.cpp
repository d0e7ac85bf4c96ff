/*
 * Checks the SHA-256 routines against fixed digests and against Qt's own implementation. The fixed
 * digests run on any machine and go through the hex form. The comparison with Qt covers both the
 * raw and the hex form, and is skipped where the processor has no SHA instructions.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/Sha256.h"

namespace {

std::string Hex(const std::string& text) {
    return Sha256Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

// The standard's own examples, whichever way this machine computes the digest.
TEST(Sha256, KnownDigests) {
    EXPECT_EQ(Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // These 56 bytes no longer fit one block with their padding: 56 + 1 + 8 = 65, one more than
    // 64.
    EXPECT_EQ(Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // A million bytes are exactly 15625 blocks of 64, so the padding gets a block to itself.
    EXPECT_EQ(Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// The processor's instructions give Qt's digest at every length around the block and padding
// boundaries, from any alignment, and for the script buffer's size.
TEST(Sha256, SameAsQtsAtEveryLengthAndAlignment) {
    if (!Sha256Accelerated()) GTEST_SKIP() << "this processor has no SHA instructions";
    std::mt19937 random(17);
    // The extra byte is for offset 1, where the longest input would otherwise run past the end.
    std::vector<uint8_t> bytes((512 << 10) + 1);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    for (size_t size :
         {0, 1, 3, 55, 56, 57, 63, 64, 65, 111, 119, 120, 127, 128, 129, 1000, 4095, 512 << 10}) {
        for (size_t offset : {0, 1}) {
            const uint8_t* data = bytes.data() + offset;
            const QByteArray qt = QCryptographicHash::hash(
                QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)),
                QCryptographicHash::Sha256);
            const VelSha256 ours = Sha256(data, size);
            EXPECT_EQ(std::memcmp(ours.data(), qt.constData(), ours.size()), 0)
                << size << " bytes from offset " << offset;
            EXPECT_EQ(Sha256Hex(data, size), qt.toHex().toStdString())
                << size << " bytes from offset " << offset;
        }
    }
}
