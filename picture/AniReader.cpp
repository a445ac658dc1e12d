// Animated cursors: a RIFF 'ACON' file with an 'anih' header, a 'LIST fram' of 'icon' chunks and an
// optional 'seq ' chunk giving the order the frames are shown in. Murivo shows the first frame shown.
#include "picture/PictureReaders.h"

#include "failure/Failure.h"

#include <QFileInfo>
#include <QtEndian>

#include <optional>
#include <vector>

namespace murivo {

namespace {

constexpr quint32 anihSize = 36;
constexpr quint32 iconFramesFlag = 0x1; // frames are whole ICO/CUR files, not bare DIBs
constexpr int maxFrames = 65536;

struct Chunk {
    QByteArray id;
    qsizetype offset; // of the chunk's data
    quint32 size;
};

class AniParser {
public:
    AniParser(const QByteArray& data, const QString& fileName)
        : m_data(data)
        , m_name(QFileInfo(fileName).fileName()) {}

    QImage firstFrame() {
        if (m_data.size() < 12 || m_data.left(4) != "RIFF" || m_data.mid(8, 4) != "ACON") {
            fail(QStringLiteral("it is not an animated cursor (no RIFF 'ACON' header)"));
        }
        const quint32 riffSize = u32(4);
        // The RIFF size counts from byte 8; a file may carry trailing bytes, but not fewer than it claims.
        if (qint64(riffSize) + 8 > m_data.size()) {
            fail(QStringLiteral("the file is shorter than its RIFF header says"));
        }
        const qsizetype end = qsizetype(riffSize) + 8;

        std::optional<quint32> attributes;
        std::vector<Chunk> frames;
        std::optional<quint32> firstShown;
        for (const Chunk& chunk : chunks(12, end)) {
            if (chunk.id == "anih") {
                if (chunk.size != anihSize) {
                    fail(QStringLiteral("its 'anih' header is not 36 bytes long"));
                }
                attributes = u32(chunk.offset + 32);
            } else if (chunk.id == "LIST" && chunk.size >= 4 && m_data.mid(chunk.offset, 4) == "fram") {
                for (const Chunk& frame : chunks(chunk.offset + 4, chunk.offset + chunk.size)) {
                    if (frame.id == "icon") {
                        if (frames.size() >= maxFrames) {
                            fail(QStringLiteral("it has more than %1 frames").arg(maxFrames));
                        }
                        frames.push_back(frame);
                    }
                }
            } else if (chunk.id == "seq ") {
                if (chunk.size >= 4 && !firstShown) {
                    firstShown = u32(chunk.offset);
                }
            }
        }
        if (!attributes) {
            fail(QStringLiteral("it has no 'anih' header"));
        }
        if (frames.empty()) {
            fail(QStringLiteral("it has no frames"));
        }
        const quint32 index = firstShown.value_or(0);
        if (firstShown) {
            if (index >= frames.size()) {
                fail(QStringLiteral("its 'seq ' chunk names frame %1 of %2").arg(index).arg(frames.size()));
            }
        }
        const Chunk& frame = frames[index];
        QByteArray bytes = m_data.mid(frame.offset, frame.size);
        if ((*attributes & iconFramesFlag) == 0) {
            bytes = wrapBareDib(bytes);
        }
        return readWithQt(bytes, "ico", m_name);
    }

private:
    [[noreturn]] void fail(const QString& why) const {
        throw Failure(QStringLiteral("Cannot read '%1': %2").arg(m_name, why));
    }

    quint32 u32(qsizetype offset) const {
        if (offset < 0 || offset + 4 > m_data.size()) {
            fail(QStringLiteral("the file ends in the middle of a chunk"));
        }
        return qFromLittleEndian<quint32>(m_data.constData() + offset);
    }

    // The chunks between begin and end, each checked to lie inside that range.
    std::vector<Chunk> chunks(qsizetype begin, qsizetype end) const {
        std::vector<Chunk> result;
        qsizetype at = begin;
        while (at + 8 <= end) {
            const Chunk chunk{m_data.mid(at, 4), at + 8, u32(at + 4)};
            if (qint64(chunk.offset) + qint64(chunk.size) > qint64(end)) {
                fail(QStringLiteral("chunk '%1' points past the end of the file")
                         .arg(QString::fromLatin1(chunk.id)));
            }
            result.push_back(chunk);
            at = chunk.offset + qsizetype(chunk.size) + (chunk.size & 1); // chunks are padded to even length
        }
        return result;
    }

    // A frame stored as a bare device-independent bitmap (header, colours, and mask) becomes a
    // one-image ICO file so that the icon reader can decode it.
    QByteArray wrapBareDib(const QByteArray& dib) const {
        if (dib.size() < 40) {
            fail(QStringLiteral("a frame is too short for a bitmap header"));
        }
        const auto width = qFromLittleEndian<qint32>(dib.constData() + 4);
        const auto height = qFromLittleEndian<qint32>(dib.constData() + 8) / 2; // colour and mask stacked
        const auto bitCount = qFromLittleEndian<quint16>(dib.constData() + 14);
        QByteArray ico(22, '\0');
        qToLittleEndian<quint16>(1, ico.data() + 2);           // type: icon
        qToLittleEndian<quint16>(1, ico.data() + 4);           // one image
        ico[6] = char(width >= 256 || width <= 0 ? 0 : width); // 0 means 256
        ico[7] = char(height >= 256 || height <= 0 ? 0 : height);
        qToLittleEndian<quint16>(1, ico.data() + 10); // planes
        qToLittleEndian<quint16>(bitCount, ico.data() + 12);
        qToLittleEndian<quint32>(quint32(dib.size()), ico.data() + 14);
        qToLittleEndian<quint32>(22, ico.data() + 18);
        return ico + dib;
    }

    const QByteArray& m_data;
    QString m_name;
};

} // namespace

QImage readAnimatedCursor(const QByteArray& data, const QString& fileName) {
    return AniParser(data, fileName).firstFrame();
}

} // namespace murivo
