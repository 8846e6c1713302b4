// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 Preset Tesseler developers
#include "firmware/PkgFirmware.h"

#include "PackageBytes.h"
#include "TempFolder.h"

#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <istream>
#include <limits>
#include <streambuf>

namespace tesseler::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file as a stream whose length query answers `claimed` while only `bytes` can be read, as
// when the file shrinks between the two; a claimed length of -1 is a failing query.
class ShrinkingFile : public std::streambuf {
public:
    ShrinkingFile(Bytes bytes, std::streamoff claimed)
        : bytes_(std::move(bytes)), claimed_(claimed) {
        // Has to run after bytes_ is filled, since the read pointers point into it.
        rewind();
    }

protected:
    // Answers three zero-offset requests: seek to the end, seek to the start, and report the
    // position. Any other request, or a length query with a negative claim, returns -1, which the
    // stream takes as failure.
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        if (dir == std::ios_base::end && off == 0 && claimed_ >= 0) {
            // seekg(0, end) followed by tellg arrives as two calls: this one, then a query of the
            // current position. The flag lets the second call repeat the claimed length, although
            // the read pointer has not moved.
            atEnd_ = true;
            return claimed_;
        }
        if (dir == std::ios_base::beg && off == 0) {
            rewind();
            return 0;
        }
        if (dir == std::ios_base::cur && off == 0 && claimed_ >= 0)
            return atEnd_ ? claimed_ : gptr() - eback();
        return pos_type(off_type(-1));
    }
    // An absolute seek lands here and can succeed for position 0 alone.
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

private:
    void rewind() {
        atEnd_ = false;
        auto* begin = reinterpret_cast<char*>(bytes_.data());
        // The get area ends with the real bytes. The base class has no way to refill it, so a read
        // past them meets end of file, however long the claimed length is.
        setg(begin, begin, begin + bytes_.size());
    }

    Bytes bytes_;
    std::streamoff claimed_;
    bool atEnd_ = false;
};

enum class Refusal { None, Path, Header, Firmware };

// Runs `open` and turns the exception type into a value that a table can compare. Exceptions of
// other types pass through and fail the test.
Refusal refusalOf(const std::function<void()>& open) {
    try {
        open();
    } catch (const InvalidPkgPath&) {
        return Refusal::Path;
    } catch (const InvalidPkgHeader&) {
        return Refusal::Header;
    } catch (const InvalidPkgFirmware&) {
        return Refusal::Firmware;
    }
    return Refusal::None;
}

// `bytes` is a copy, so the caller's package stays intact. `at` must lie inside it, as the index
// is not checked.
Bytes withByte(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

class PkgFirmwareTest : public testing::Test {
protected:
    // The file is written at once, but opened when the returned function is called, which may be
    // after the argument is gone; that is why the path is captured by value.
    std::function<void()> file(const Bytes& bytes) {
        // The counter gives the files of one test different names, so the cases do not overwrite
        // one another.
        const auto path = dir.write("f" + std::to_string(files++) + ".pkg", bytes);
        return [path] { PkgFirmware{path}; };
    }
    static std::function<void()> stream(const Bytes& bytes, std::streamoff claimed) {
        return [bytes, claimed] {
            // Declared before the stream, so it is destroyed after it; the stream keeps a pointer
            // to this buffer.
            ShrinkingFile buffer(bytes, claimed);
            std::istream in(&buffer);
            // The braces matter: PkgFirmware(in) would declare a variable named `in` instead of
            // opening the stream.
            PkgFirmware{in};
        };
    }

    TempFolder dir;
    int files = 0;
};

// The kind of refusal depends on where the trouble shows. A 15-byte file cannot hold a header and
// is a Header refusal, while a stream that claims the full length but ends after 10 bytes is a
// Firmware refusal.
TEST_F(PkgFirmwareTest, RefusesEveryPackageItCannotFrameWhole) {
    // 16 header bytes and 2 * 1024 image bytes, 2064 in all. The bad packages cut from it or
    // altered in one byte differ from an accepted one in that respect alone.
    const Bytes good = packageBytes(0x07F20000, sampleImage(2));
    const Bytes header(good.begin(), good.begin() + 16);
    const struct {
        const char* name;
        std::function<void()> open;
        Refusal refusal;
    } cases[] = {
        {"missing file", [this] { PkgFirmware{dir.path() / "absent.pkg"}; }, Refusal::Path},
        {"15-byte file", file(Bytes(good.begin(), good.begin() + 15)), Refusal::Header},
        {"empty file", file({}), Refusal::Header},
        {"wrong magic", file(withByte(good, 3, 0x21)), Refusal::Header},
        {"zero base", file(packageBytes(0, sampleImage(2))), Refusal::Header},
        {"ragged image", file(packageBytes(0x07F20000, Bytes(1000, 0xAA))), Refusal::Firmware},
        {"image of 1025 bytes", file(packageBytes(0x07F20000, Bytes(1025, 1))), Refusal::Firmware},
        {"header without image", file(header), Refusal::Firmware},
        {"short read of the image", stream(Bytes(good.begin(), good.end() - 1024), good.size()),
         Refusal::Firmware},
        {"short read of the header", stream(Bytes(good.begin(), good.begin() + 10), good.size()),
         Refusal::Firmware},
        {"length query fails", stream(good, -1), Refusal::Header},
        {"image too long to count",
         stream(header, std::streamoff{std::numeric_limits<std::int32_t>::max()} + 1024 + 16),
         Refusal::Firmware},
        {"well-formed file", file(good), Refusal::None},
        {"well-formed stream", stream(good, good.size()), Refusal::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusalOf(c.open), c.refusal);
    }
}

TEST_F(PkgFirmwareTest, WalksTheImageOnceBlockByBlock) {
    const Bytes image = sampleImage(2);
    PkgFirmware firmware(dir.write("two.pkg", packageBytes(0x07F20000, image)));
    EXPECT_EQ(firmware.baseAddress(), 0x07F20000u);
    // The size counts the image without the 16 header bytes, and so does the position.
    EXPECT_EQ(firmware.size(), 2048);
    EXPECT_EQ(firmware.position(), 0);

    std::vector<std::unique_ptr<FirmwareFrame>> frames;
    while (firmware.hasNextFrame())
        frames.push_back(firmware.nextFrame());
    // Stops the test on a wrong count, since frames[0] and frames[1] are read below.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(firmware.position(), 2048);
    EXPECT_EQ(frames[0]->address(), 0x07F20000u);
    EXPECT_EQ(frames[1]->address(), 0x07F20400u);
    const std::span<const std::uint8_t> all(image);
    // Compares with a frame built directly from the same 1024 bytes and address, so the layout
    // itself is left to the frame's own tests.
    EXPECT_EQ(frames[0]->bytes(), FirmwareFrame(all.first<1024>(), 0x07F20000).bytes());
    EXPECT_EQ(frames[1]->bytes(), FirmwareFrame(all.subspan<1024, 1024>(), 0x07F20400).bytes());
}

// A sender prepares the next frame before it may take it: a look changes nothing it would be
// sent, and a frame looked at but never taken was never taken.
TEST_F(PkgFirmwareTest, PeekingAtTheNextFrameTakesNothing) {
    const Bytes image = sampleImage(3);
    PkgFirmware peeked(dir.write("p.pkg", packageBytes(0x07F20000, image)));
    // The same content in a second object that is never peeked at; it serves as the reference for
    // what the frames and positions should be.
    PkgFirmware plain(dir.write("q.pkg", packageBytes(0x07F20000, image)));
    while (plain.hasNextFrame()) {
        SCOPED_TRACE(testing::Message() << "position " << plain.position());
        // Stored as a copy, so the comparisons below do not depend on what later calls do to the
        // peeked frame.
        const Bytes looked = peeked.peekFrame().bytes();
        EXPECT_EQ(peeked.peekFrame().bytes(), looked) << "a second look sees the same frame";
        // Checked before either object takes the frame; both then advance once in the two lines
        // below, which keeps them in step.
        EXPECT_EQ(peeked.position(), plain.position());
        EXPECT_EQ(looked, plain.nextFrame()->bytes());
        EXPECT_EQ(peeked.nextFrame()->bytes(), looked) << "the frame taken is the one looked at";
    }
    EXPECT_FALSE(peeked.hasNextFrame());
    EXPECT_EQ(peeked.position(), 3072);
}

TEST_F(PkgFirmwareTest, ReservedHeaderBytesChangeNothing) {
    const Bytes image = sampleImage(3);
    // 0x00100000 is 8 * 0x20000, so the first frame compared includes an erase record.
    PkgFirmware plain(dir.write("a.pkg", packageBytes(0x00100000, image, 0)));
    PkgFirmware noisy(dir.write("b.pkg", packageBytes(0x00100000, image, 0xDEADBEEF01234567)));
    EXPECT_EQ(plain.image(), noisy.image());
    while (plain.hasNextFrame())
        EXPECT_EQ(plain.nextFrame()->bytes(), noisy.nextFrame()->bytes());
    // The loop follows `plain` alone, so this shows that the other package ends at the same frame.
    EXPECT_FALSE(noisy.hasNextFrame());
}

TEST_F(PkgFirmwareTest, EraseRecordFollowsTheDeviceAddressNotTheImageOffset) {
    // Base one block below a 0x20000 boundary: frame 1 is plain, frame 2 erases the boundary.
    PkgFirmware firmware(dir.write("m.pkg", packageBytes(0x07F40000 - 1024, sampleImage(2))));
    // The base is 0x07F3FC00 and the second block's address is 0x07F40000. If the image offset
    // decided, the first frame at offset 0 would carry the erase record instead.
    const auto first = firmware.nextFrame();
    const auto second = firmware.nextFrame();
    EXPECT_EQ(first->size(), 1048u);
    EXPECT_EQ(second->size(), 1055u);
    EXPECT_THAT(Bytes(second->bytes().begin() + 6, second->bytes().begin() + 13),
                testing::ElementsAre(0x09, 0x07, 0xF4, 0x00, 0x00, 0x00, 0x00));
}

} // namespace
} // namespace tesseler::test
