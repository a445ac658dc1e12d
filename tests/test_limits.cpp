// Hostile files against the limits: pictures whose headers declare more than Murivo takes (a side over
// 32768 pixels, a working copy over 256 MiB) in every format that has a header size, animated cursors
// whose chunks point past the end or count absurdly, metafiles with absurd sizes, counts and nesting.
// Each is refused with a message naming the file, before anything large is set aside: while a file
// loads, every allocation request is watched and none may ask for more than 128 MiB, and the process
// cannot take more than 128 MiB of new address space, so a reader that allocates first and checks later
// is caught even when the allocation fails quietly. The picture loaded before is kept. Pictures at the
// limits, metafile headers whose counts lie, saved states nested deep and text far larger than the
// picture load under the same watch.
#include "failure/Failure.h"
#include "frm_Main/frm_Main.h"
#include "picture/functions.h"
#include "picture/widgets/PictureArea.h"
#include "platform/fake/FakeSystem.h"
#include "tests/support/Fixtures.h"
#include "tests/support/PictureBytes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define MURIVO_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MURIVO_UNDER_ASAN 1
#endif
#endif

namespace {
constexpr qint64 headroom = qint64(128) * 1024 * 1024;
}

#ifdef MURIVO_UNDER_ASAN
// AddressSanitizer owns malloc and reserves far more address space than any cap allows. It refuses every
// single request over 128 MiB itself, ending the test program with a report that shows where it came from.
extern "C" const char* __asan_default_options() {
    return "max_allocation_size_mb=128:allocator_may_return_null=0";
}
#else
// The C library's allocator under its own names, so that this program can watch the requests made of it.
// NOLINTBEGIN(bugprone-reserved-identifier): these are the C library's names, declared, not defined here.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void __libc_free(void* pointer);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {
std::atomic<bool> g_watching{false};
std::atomic<std::size_t> g_largestRequest{0};

void noteRequest(std::size_t size) {
    if (g_watching.load(std::memory_order_relaxed)) {
        std::size_t largest = g_largestRequest.load(std::memory_order_relaxed);
        while (size > largest && !g_largestRequest.compare_exchange_weak(largest, size)) {
        }
    }
}
} // namespace

extern "C" void* malloc(std::size_t size) {
    noteRequest(size);
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
    noteRequest(size != 0 && count > std::size_t(-1) / size ? std::size_t(-1) : count * size);
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* pointer, std::size_t size) {
    noteRequest(size);
    return __libc_realloc(pointer, size);
}
extern "C" void free(void* pointer) {
    __libc_free(pointer);
}
#endif

using namespace murivo;
using namespace murivo::test;

namespace {

// A value of /proc/self/status, in kB.
qint64 statusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            return std::atoll(line.c_str() + prefix.size());
        }
    }
    return -1;
}

// While it lives, the largest allocation request is recorded, and the process cannot take more than the
// headroom of address space beyond what it has. Under AddressSanitizer a request over the headroom
// ends the program instead (see above).
class AllocationWatch {
public:
    AllocationWatch() {
#ifndef MURIVO_UNDER_ASAN
        g_largestRequest = 0;
        g_watching = true;
        if (getrlimit(RLIMIT_AS, &m_old) != 0) {
            return;
        }
        rlimit capped = m_old;
        capped.rlim_cur = rlim_t(statusKb("VmSize") * 1024 + headroom);
        if (m_old.rlim_max != RLIM_INFINITY && capped.rlim_cur > m_old.rlim_max) {
            capped.rlim_cur = m_old.rlim_max;
        }
        m_active = setrlimit(RLIMIT_AS, &capped) == 0;
#else
        m_active = true;
#endif
    }
    ~AllocationWatch() {
        stop();
    }
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    bool active() const {
        return m_active;
    }
    void stop() {
#ifndef MURIVO_UNDER_ASAN
        g_watching = false;
        if (m_active) {
            setrlimit(RLIMIT_AS, &m_old);
            m_active = false;
        }
#endif
    }
    // The largest single request made while watching (0 under AddressSanitizer, which stops at one).
    static qint64 largestRequest() {
#ifndef MURIVO_UNDER_ASAN
        return qint64(g_largestRequest.load());
#else
        return 0;
#endif
    }

private:
#ifndef MURIVO_UNDER_ASAN
    rlimit m_old{};
#endif
    bool m_active = false;
};

// The peak resident memory from now on: the kernel's high-water mark, reset here.
class PeakMemory {
public:
    PeakMemory() {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        clear.flush();
        m_reset = clear.good();
        m_start = statusKb("VmRSS");
    }
    bool known() const { return m_reset; }
    qint64 growthKb() const { return statusKb("VmHWM") - m_start; }

private:
    bool m_reset = false;
    qint64 m_start = 0;
};

// ---- files of each format declaring a size ----
QByteArray gifDeclaring(int screenWidth, int screenHeight, int imageWidth, int imageHeight) {
    return "GIF89a" + le16({screenWidth, screenHeight}) + QByteArray::fromHex("000000") + "\x2c" +
           le16({0, 0, imageWidth, imageHeight}) +
           QByteArray::fromHex("00"
                               "02"
                               "024c01"
                               "00") +
           "\x3b";
}

QByteArray jpegDeclaring(quint8 frameMarker, int width, int height) {
    QByteArray jpeg = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000");
    jpeg += QByteArray::fromHex("ffdb0043") + QByteArray(65, '\x01');
    jpeg += QByteArray::fromHex("ff") + char(frameMarker) + QByteArray::fromHex("001108") + be16(height) +
            be16(width) + QByteArray::fromHex("03011100021100031100");
    jpeg += QByteArray::fromHex("ffda000c03010002000300003f00") + QByteArray(32, '\x55') + "\xff\xd9";
    return jpeg;
}

QByteArray os2Bmp(int width, int height) {
    return "BM" + le32({26 + 16, 0, 26, 12}) + le16({width, height, 1, 24}) + QByteArray(16, '\0');
}

// ---- animated cursors whose chunks point past the end ----
QByteArray aniWithRiffSize(qint64 riffSize) {
    QByteArray ani = aniOfFrames({readFixture(QStringLiteral("dots.ico"))});
    qToLittleEndian<quint32>(quint32(riffSize), ani.data() + 4);
    return ani;
}

// The file of aniOfFrames with one chunk's size field replaced; the chunk is found by its id.
QByteArray aniWithChunkSize(const QByteArray& id, quint32 size) {
    QByteArray ani = aniOfFrames({readFixture(QStringLiteral("dots.ico"))});
    ani += riffChunk("seq ", le32({0}));
    qToLittleEndian<quint32>(quint32(ani.size() - 8), ani.data() + 4);
    const qsizetype at = ani.indexOf(id, 12);
    qToLittleEndian<quint32>(size, ani.data() + at + 4);
    return ani;
}

// A frame list whose one 'icon' chunk runs past the end of the list, though not of the file.
QByteArray aniWithFramePastItsList() {
    const QByteArray anih = le32({36, 1, 1, 0, 0, 0, 0, 10, 1});
    const QByteArray fram = "fram" + QByteArray("icon") + le32({4096}) + QByteArray(16, '\0');
    const QByteArray body = "ACON" + riffChunk("anih", anih) + riffChunk("LIST", fram) +
                            riffChunk("JUNK", QByteArray(8192, '\0'));
    return "RIFF" + le32({body.size()}) + body;
}

QByteArray aniWithFrames(int count) {
    const QByteArray anih = le32({36, count, count, 0, 0, 0, 0, 10, 1});
    const QByteArray fram = "fram" + (QByteArray("icon") + le32({0})).repeated(count);
    const QByteArray body = "ACON" + riffChunk("anih", anih) + riffChunk("LIST", fram);
    return "RIFF" + le32({body.size()}) + body;
}

// ---- Windows metafiles ----
QByteArray wmfRecord(int function, const QByteArray& params = {}) {
    return le32({3 + params.size() / 2}) + le16({function}) + params;
}

QByteArray wmfOf(const QByteArray& records, qint64 sizeWords = -1, int objects = 0) {
    const QByteArray body = records + wmfRecord(0x0000);
    const qint64 words = sizeWords >= 0 ? sizeWords : 9 + body.size() / 2;
    return le16({1, 9, 0x0300}) + le32({words}) + le16({objects}) + le32({3}) + le16({0}) + body;
}

QByteArray placeable(int left, int top, int right, int bottom, int inch) {
    QByteArray head = le32({0x9AC6CDD7}) + le16({0, left, top, right, bottom, inch}) + le32({0});
    quint16 checksum = 0;
    for (qsizetype i = 0; i < head.size(); i += 2) {
        checksum ^= qFromLittleEndian<quint16>(head.constData() + i);
    }
    return head + le16({checksum});
}

QByteArray wmfBrushes(int count) {
    const QByteArray brush = wmfRecord(0x02FC, le16({0}) + le32({0x0000FF}) + le16({0}));
    return wmfOf(brush.repeated(count), -1, count);
}

// ---- enhanced metafiles ----
QByteArray emfRecord(quint32 type, const QByteArray& params = {}) {
    return le32({type, 8 + params.size()}) + params;
}

// An enhanced metafile of the records given (as many as recordCount says), its bounds in pixels from
// (0, 0) to (right, bottom); its header's byte and record counts are those of the file unless given.
QByteArray emfOf(const QByteArray& records, qint64 recordCount = 1, qint64 right = 39, qint64 bottom = 29,
                 qint64 headerBytes = -1, qint64 headerRecords = -1) {
    const QByteArray body = records + emfRecord(14, le32({0, 16, 20}));
    const qint64 bytes = headerBytes >= 0 ? headerBytes : 88 + body.size();
    const qint64 count = headerRecords >= 0 ? headerRecords : recordCount + 2; // with the header and the end
    const QByteArray header = le32({1, 88, 0, 0, right, bottom, 0, 0, (right + 1) * 26, (bottom + 1) * 26,
                                    0x464D4520, 0x10000, bytes, count}) +
                              le16({1, 0}) + le32({0, 0, 0, 1024, 768, 320, 240});
    return header + body;
}

// An enhanced metafile that draws text at (5, 5) in a font of the height and width given (logical units).
QByteArray emfText(qint64 height, qint64 width, const QString& text) {
    QByteArray logfont = le32({-height, width, 0, 0, 400}) + QByteArray(8, '\0');
    for (const QChar c : QStringLiteral("Arial")) {
        logfont += le16({c.unicode()});
    }
    logfont += QByteArray(64 - 10, '\0');
    QByteArray chars;
    for (const QChar c : text) {
        chars += le16({c.unicode()});
    }
    chars += QByteArray(-chars.size() & 3, '\0');
    const qint64 stringAt = 76; // from the record's start: type, size, bounds, mode, scales, the text header
    const QByteArray exttext = le32({0, 0, 300, 300, 1}) + le32({0x3F800000, 0x3F800000}) + le32({5, 5}) +
                               le32({text.size(), stringAt, 0, 0, 0, 0, 0, 0}) + chars;
    const QByteArray records = emfRecord(82, le32({1}) + logfont) + emfRecord(37, le32({1})) +
                               emfRecord(84, exttext) + emfRecord(40, le32({1}));
    return emfOf(records, 4, 9999, 99); // wide, so that the largest font it may use is large too
}

} // namespace

class TestLimits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void watchSeesLargeRequests();
    void refusedBeforeAllocating_data();
    void refusedBeforeAllocating();
    void withinTheLimitsLoad_data();
    void withinTheLimitsLoad();

private:
    QString write(const QString& name, const QByteArray& bytes);
    QTemporaryDir m_dir;
    QStringList m_errors;
};

void TestLimits::initTestCase() {
    QVERIFY(m_dir.isValid());
    // The image readers are loaded once, before any cap: loading them is not a picture's memory.
    for (const char* name : {"dots.bmp", "dots.png", "dots.gif", "dots.ico", "photo.JPG", "dots.ani"}) {
        QVERIFY(QFile::exists(fixture(QLatin1String(name))));
        platform::fake::FakeSystem fake;
        TMain main(fake);
        main.loadPictureFile(fixture(QLatin1String(name)));
    }
    // So are the threads of Qt's pool, which converts large pictures in bands: their stacks are not a
    // picture's memory either. They are started now and kept.
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    QSemaphore started;
    QSemaphore release;
    for (int i = 0; i < pool->maxThreadCount(); ++i) {
        pool->start([&] {
            started.release();
            release.acquire();
        });
    }
    started.acquire(pool->maxThreadCount());
    release.release(pool->maxThreadCount());
    pool->waitForDone();
}

void TestLimits::init() {
    m_errors.clear();
    setErrorSink([this](const QString& message) { m_errors << message; });
}

QString TestLimits::write(const QString& name, const QByteArray& bytes) {
    QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return {};
    }
    return path;
}

void TestLimits::watchSeesLargeRequests() {
#ifdef MURIVO_UNDER_ASAN
    QSKIP("under AddressSanitizer a request over the cap ends the test program");
#else
    AllocationWatch watch;
    QVERIFY(watch.active());
    const QImage small(1000, 1000, QImage::Format_ARGB32);
    QVERIFY(!small.isNull());
    QVERIFY(AllocationWatch::largestRequest() >= 4'000'000);
    QVERIFY(AllocationWatch::largestRequest() < headroom);
    const QImage big(12000, 12000, QImage::Format_ARGB32); // 549 MiB: asked for, and refused
    QVERIFY(big.isNull());
    QVERIFY(AllocationWatch::largestRequest() >= qint64(12000) * 12000 * 4);
#endif
}

void TestLimits::refusedBeforeAllocating_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // besides "'name'"
    const QString side = QStringLiteral("at most 32768 on a side");
    const QString bytes = QStringLiteral("would need more than 256 MiB");
    const QString pastEnd = QStringLiteral("points past the end");

    // Bitmaps: the info header, the old OS/2 header, run-length data, rows stored top-down.
    QTest::newRow("bitmap: a side over the limit") << "wide.bmp" << bmpOf(dibHeader(40000, 1, 24)) << side;
    QTest::newRow("bitmap: over 256 MiB") << "big.bmp" << bmpOf(dibHeader(10000, 9000, 24)) << bytes;
    QTest::newRow("bitmap: run-length, far beyond")
        << "rle.bmp" << bmpOf(dibHeader(100000, 100000, 8, 1)) << side;
    QTest::newRow("bitmap: top-down rows, a side over the limit")
        << "down.bmp" << bmpOf(dibHeader(100, -40000, 24)) << side;
    QTest::newRow("bitmap: OS/2 header, over 256 MiB") << "os2.bmp" << os2Bmp(20000, 20000) << bytes;
    // PNG: the header, and a chunk whose length runs far past the end of a 300-byte file.
    QTest::newRow("PNG: a side over the limit") << "wide.png" << pngDeclaring(40000, 10) << side;
    QTest::newRow("PNG: over 256 MiB") << "big.png" << pngDeclaring(20000, 20000) << bytes;
    QTest::newRow("PNG: a side of 2^31") << "huge.png" << pngDeclaring(0x80000000LL, 1) << side;
    QTest::newRow("PNG: a chunk of 1.8 GB in a small file")
        << "chunk.png" << pngDeclaring(4, 3, QByteArray::fromHex("70000025") + "tEXt" + QByteArray(200, 'x'))
        << "cut short";
    // GIF: the logical screen and the first image each declare a size.
    QTest::newRow("GIF: screen side over the limit") << "screen.gif" << gifDeclaring(40000, 1, 1, 1) << side;
    QTest::newRow("GIF: screen over 256 MiB") << "area.gif" << gifDeclaring(20000, 20000, 1, 1) << bytes;
    QTest::newRow("GIF: image larger than its screen")
        << "image.gif" << gifDeclaring(16, 16, 65535, 65535) << side;
    // JPEG: the frame header, baseline and progressive.
    QTest::newRow("JPEG: baseline, a side over the limit")
        << "wide.jpg" << jpegDeclaring(0xC0, 65000, 8) << side;
    QTest::newRow("JPEG: progressive, over 256 MiB")
        << "big.jpeg" << jpegDeclaring(0xC2, 20000, 20000) << bytes;
    // Icons: the image inside, a PNG stream or a bitmap header (whose height counts the mask too).
    QTest::newRow("icon: a PNG inside, a side over the limit")
        << "png.ico" << icoHolding(pngDeclaring(40000, 10)) << side;
    QTest::newRow("icon: a bitmap inside, a side over the limit")
        << "dib.ico" << icoHolding(dibHeader(100000, 200000, 32) + QByteArray(64, '\0')) << side;
    QTest::newRow("icon: a bitmap inside, over 256 MiB")
        << "area.ico" << icoHolding(dibHeader(20000, 40000, 32) + QByteArray(64, '\0')) << bytes;
    QTest::newRow("icon: its image past the end")
        << "cut.ico" << icoHolding(pngDeclaring(4, 3)).left(40) << "cut short";
    // Animated cursors: the frame shown, as an icon or as a bare bitmap; chunks past the end; counts.
    QTest::newRow("cursor: an icon frame over the limit")
        << "frame.ani" << aniOfFrames({icoHolding(pngDeclaring(40000, 10))}) << side;
    QTest::newRow("cursor: a bare bitmap frame over the limit")
        << "bare.ani" << aniOfFrames({dibHeader(100000, 200000, 32) + QByteArray(64, '\0')}, 0) << side;
    QTest::newRow("cursor: RIFF size past the end")
        << "riff.ani" << aniWithRiffSize(0x7FFFFFF0) << "shorter than its RIFF header says";
    QTest::newRow("cursor: 'anih' past the end")
        << "anih.ani" << aniWithChunkSize("anih", 0xFFFFFFF0u) << "chunk 'anih' " + pastEnd;
    QTest::newRow("cursor: frame list past the end")
        << "list.ani" << aniWithChunkSize("LIST", 0x10000000u) << "chunk 'LIST' " + pastEnd;
    QTest::newRow("cursor: 'seq ' past the end")
        << "seq.ani" << aniWithChunkSize("seq ", 0xFFFFFFFFu) << "chunk 'seq ' " + pastEnd;
    QTest::newRow("cursor: a frame past the end of its list")
        << "frame-past.ani" << aniWithFramePastItsList() << "chunk 'icon' " + pastEnd;
    QTest::newRow("cursor: 70000 frames") << "many.ani" << aniWithFrames(70000) << "more than 65536 frames";

    // Metafiles: records of size 0 (which would never end) or past the end, a natural size far beyond
    // the limits, more objects at once than a metafile can have, more records than any picture needs.
    const QByteArray inch = placeable(0, 0, 40, 30, 1440); // a 40 x 30 twips picture
    QTest::newRow("metafile: a record of size 0")
        << "zero.wmf" << inch + wmfOf(le32({0}) + le16({0x0102, 1})) << "has an invalid size (0 words)";
    QTest::newRow("metafile: a record past the end")
        << "past.wmf" << inch + wmfOf(le32({0x7FFFFFFF}) + le16({0x0102, 1})) << "runs past the end";
    QTest::newRow("metafile: a placeable box of 32767 inches")
        << "inches.wmf" << placeable(0, 0, 32767, 32767, 1) + wmfOf({}) << side;
    QTest::newRow("metafile: 70000 objects at once")
        << "objects.wmf" << inch + wmfBrushes(70000) << "more than 65535 objects at once";
    QTest::newRow("metafile: over a million records")
        << "records.wmf" << inch + wmfOf(wmfRecord(0x0102, le16({1})).repeated(1'000'001))
        << "more than 1000000 records";
    QTest::newRow("enhanced metafile: a record of size 0")
        << "zero.emf" << emfOf(le32({18, 0, 1})) << "has an invalid size (0 bytes)";
    QTest::newRow("enhanced metafile: a record size not a multiple of 4")
        << "odd.emf" << emfOf(le32({18, 13, 1}) + QByteArray(4, '\0')) << "has an invalid size (13 bytes)";
    QTest::newRow("enhanced metafile: a record past the end")
        << "past.emf" << emfOf(le32({18, 0x7FFFFFF0, 1})) << "runs past the end";
    QTest::newRow("enhanced metafile: bounds of a billion pixels")
        << "bounds.emf" << emfOf({}, 0, 1'000'000'000, 1'000'000'000) << side;
    QTest::newRow("enhanced metafile: over a million records")
        << "records.emf" << emfOf(emfRecord(18, le32({1})).repeated(1'000'001), 1'000'001)
        << "more than 1000000 records";
}

void TestLimits::refusedBeforeAllocating() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    const QString path = write(name, bytes);
    QVERIFY(!path.isEmpty());
    platform::fake::FakeSystem fake;
    TMain main(fake);
    main.loadPictureFile(fixture(QStringLiteral("dots.bmp")));
    const QImage before = main.loadedPicture().image();

    const PeakMemory peak;
    AllocationWatch watch;
    QVERIFY(watch.active());
    guarded([&] { main.loadPictureFile(path); }); // as the load button's handler runs it
    watch.stop();
    const qint64 largest = AllocationWatch::largestRequest();
    const bool measured = peak.known();
    const qint64 growthKb = peak.growthKb();
    QCOMPARE(m_errors.size(), 1);
    const QString& error = m_errors.constFirst();
    QVERIFY2(error.contains(QStringLiteral("'%1'").arg(name)), qPrintable(error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY2(!error.contains(QStringLiteral("memory")), qPrintable(error)); // refused, not run out of memory
    QVERIFY2(largest < headroom, qPrintable(QStringLiteral("asked for %1 bytes at once").arg(largest)));
    if (measured) {
        QVERIFY2(growthKb < headroom / 1024 / 2,
                 qPrintable(QStringLiteral("peak grew by %1 kB").arg(growthKb)));
    } // The picture loaded before, and the area showing it, are as they were.
    QCOMPARE(main.loadedPicture().kind(), std::optional<PictureKind>(PictureKind::Bitmap));
    QCOMPARE(main.loadedPicture().image(), before);
    QCOMPARE(main.pic_Image->picture().image(), before);
}

void TestLimits::withinTheLimitsLoad_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::newRow("PNG at the widest") << "widest.png" << pngBlack(32768, 1) << QSize(32768, 1);
    QTest::newRow("PNG at the tallest") << "tallest.png" << pngBlack(1, 32768) << QSize(1, 32768);
    QTest::newRow("bitmap at the widest")
        << "widest.bmp" << bmpOf(dibHeader(32768, 1, 24), QByteArray(qsizetype(32768) * 3, '\0'))
        << QSize(32768, 1);
    QTest::newRow("cursor of a 4 x 3 frame")
        << "small.ani" << aniOfFrames({readFixture(QStringLiteral("dots.ico"))}) << QSize(4, 3);
    QTest::newRow("cursor of 65536 frames, the first one shown")
        << "frames.ani"
        << aniOfFrames(QList<QByteArray>{readFixture(QStringLiteral("dots.ico"))} +
                       QList<QByteArray>(65535, QByteArray()))
        << QSize(4, 3);
    // Counts a metafile's header gives are not trusted for anything: the records are read as they come.
    const QByteArray inch = placeable(0, 0, 40, 30, 1440); // 40 x 30 twips: 3 x 2 pixels at 96 dpi
    QTest::newRow("metafile: header says 4 GiB and 65535 objects")
        << "size.wmf" << inch + wmfOf(wmfRecord(0x0102, le16({1})), 0x7FFFFFFF, 65535) << QSize(3, 2);
    QTest::newRow("enhanced metafile: header says 4 GiB and 4 billion records")
        << "size.emf" << emfOf({}, 0, 39, 29, 0xFFFFFFF0, 0xFFFFFFFF) << QSize(33, 25);
    QTest::newRow("enhanced metafile: an object index far beyond its handles")
        << "handle.emf" << emfOf(emfRecord(39, le32({0xFFFFFFF0, 0, 0xFF, 0}))) << QSize(33, 25);
    // Text far larger than the picture, of characters no font may have (drawn as boxes), stretched 40
    // times: its glyphs must not be kept as bitmaps (one took 2 GiB).
    QTest::newRow("enhanced metafile: text a million units high, stretched, of characters no font has")
        << "glyphs.emf" << emfText(1'000'000, 1'000'000'000, QString::fromUtf16(u"\u2500\u0c00\u0700Hg"))
        << QSize(8320, 83);
    // Saved states nested 500000 deep, and restored further back than saved: the depth is bounded.
    QTest::newRow("metafile: SaveDC nested 500000 deep")
        << "nested.wmf" << inch + wmfOf(wmfRecord(0x001E).repeated(500'000)) << QSize(3, 2);
    QTest::newRow("metafile: RestoreDC of 30000 levels")
        << "restore.wmf" << inch + wmfOf(wmfRecord(0x001E) + wmfRecord(0x0127, le16({-30000})))
        << QSize(3, 2);
    QTest::newRow("enhanced metafile: SaveDC nested 500000 deep")
        << "nested.emf" << emfOf(emfRecord(33).repeated(500'000), 500'000) << QSize(33, 25);
    QTest::newRow("enhanced metafile: RestoreDC of a million levels")
        << "restore.emf" << emfOf(emfRecord(33) + emfRecord(34, le32({-1'000'000})), 2) << QSize(33, 25);
}

void TestLimits::withinTheLimitsLoad() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    const QString path = write(name, bytes);
    QVERIFY(!path.isEmpty());
    platform::fake::FakeSystem fake;
    TMain main(fake);
    AllocationWatch watch;
    QVERIFY(watch.active());
    guarded([&] { main.loadPictureFile(path); });
    watch.stop();
    const qint64 largest = AllocationWatch::largestRequest();
    QCOMPARE(m_errors, QStringList());
    QVERIFY2(largest < headroom, qPrintable(QStringLiteral("asked for %1 bytes at once").arg(largest)));
    QCOMPARE(main.loadedPicture().size(), size);
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Murivo"));
    TestLimits test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_limits.moc"
