// Record reads, the object table, stock objects, brushes from their records and 8-bit text encodings.
#include "picture/metafile/MetafileRecords.h"

#include "failure/Failure.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace murivo::metafile {

// Supplies the value layer under the metafile players: checked little-endian reads from one
// record, a slot table of GDI objects, and functions that turn stock indexes, brush fields and
// 8-bit strings into values. The fixed-width readers go through need, so a bad offset ends in
// Damaged, which a player must catch and turn into a Failure with failFile. ObjectTable keeps a
// lowest-free-slot hint that adding and removing must keep in step with the slots.
void failFile(const QString& fileName, const QString& why) {
    throw Failure(QStringLiteral("Cannot read '%1': %2").arg(QFileInfo(fileName).fileName(), why));
}

// ---- Record reads --------------------------------------------------------------------------------------

void RecordView::need(qint64 offset, qint64 bytes) const {
    if (!has(offset, bytes)) {
        throw Damaged{QStringLiteral("it is too short for its contents (%1 bytes)").arg(m_size)};
    }
}

quint8 RecordView::u8(qint64 offset) const {
    need(offset, 1);
    return quint8(m_data[offset]);
}

quint16 RecordView::u16(qint64 offset) const {
    need(offset, 2);
    // Assembles the bytes as little-endian on any host and needs no alignment, so an odd offset is
    // fine.
    return qFromLittleEndian<quint16>(m_data + offset);
}

qint16 RecordView::i16(qint64 offset) const {
    need(offset, 2);
    return qFromLittleEndian<qint16>(m_data + offset);
}

quint32 RecordView::u32(qint64 offset) const {
    need(offset, 4);
    return qFromLittleEndian<quint32>(m_data + offset);
}

qint32 RecordView::i32(qint64 offset) const {
    need(offset, 4);
    return qFromLittleEndian<qint32>(m_data + offset);
}

// Goes through u32 for the bounds check and byte order, then copies the bits. Any bit pattern
// passes, so the result may be NaN or infinite.
float RecordView::f32(qint64 offset) const {
    const quint32 bits = u32(offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Returns a view into the record, not a copy, so it is valid only as long as the metafile's data.
QByteArrayView RecordView::bytes(qint64 offset, qint64 count) const {
    need(offset, count);
    return QByteArrayView(m_data + offset, qsizetype(count));
}

void RecordView::needItems(qint64 offset, qint64 count, qint64 itemBytes, const char* what) const {
    // Dividing the room left, instead of multiplying count by itemBytes, cannot overflow on a huge
    // count; itemBytes must be positive. In a record of 100 bytes, offset 90 leaves 10, so two
    // 4-byte items fit and a third is refused.
    if (count < 0 || offset < 0 || offset > m_size || count > (m_size - offset) / itemBytes) {
        throw Damaged{
            QStringLiteral("it declares %1 %2, more than it holds").arg(count).arg(QLatin1String(what))};
    }
}

// ---- Objects -------------------------------------------------------------------------------------------

std::optional<int> ObjectTable::addAtLowestFree(GdiObject object) {
    // The hint may point at a slot that is already taken, so step over those first. With slots 0
    // to 2 taken, remove(1) sets the hint to 1; the next object gets slot 1, and the one after
    // skips 2 and gets 3.
    while (m_lowestFree < m_slots.size() && m_slots[m_lowestFree]) {
        ++m_lowestFree;
    }
    if (m_lowestFree >= size_t(maxObjects)) {
        return std::nullopt;
    }
    if (m_lowestFree == m_slots.size()) {
        m_slots.emplace_back();
    }
    m_slots[m_lowestFree] = std::move(object);
    return int(m_lowestFree++);
}

bool ObjectTable::put(quint32 index, GdiObject object) {
    if (index >= quint32(maxObjects)) {
        return false;
    }
    if (index >= m_slots.size()) {
        // Slots skipped by the resize stay empty, and get returns null for them.
        m_slots.resize(size_t(index) + 1);
    }
    m_slots[index] = std::move(object);
    return true; // EMF slots are named by the records; the lowest-free search is WMF's alone
}

const GdiObject* ObjectTable::get(quint32 index) const {
    if (index >= m_slots.size() || !m_slots[index]) {
        return nullptr;
    }
    // The pointer goes stale once the slot is replaced or removed, or the table grows.
    return &*m_slots[index];
}

void ObjectTable::remove(quint32 index) {
    if (index < m_slots.size()) {
        m_slots[index].reset();
        // The hint may only move down here, or a free slot could be left below it and break the
        // lowest-free rule.
        m_lowestFree = std::min(m_lowestFree, size_t(index));
    }
}

std::optional<GdiObject> stockObject(quint32 index) {
    // The high bit marks a stock index and the rest selects the object: 0x80000007 is the black
    // pen.
    if ((index & 0x80000000u) == 0) {
        return std::nullopt;
    }
    const auto solid = [](QColor colour) { return Brush{Brush::Kind::Solid, colour, 0, {}}; };
    const auto pen = [](int style, QColor colour) { return Pen{quint32(style), 0, colour, {}}; };
    const auto font = [](const char* face, int weight) {
        Font f;
        f.height = 16;
        f.weight = weight;
        f.face = QString::fromLatin1(face);
        f.deviceUnits = true;
        return f;
    };
    switch (index & 0x7FFFFFFFu) {
    case 0: // WHITE_BRUSH
        return solid(Qt::white);
    case 1: // LTGRAY_BRUSH
        return solid(QColor(0xC0, 0xC0, 0xC0));
    case 2: // GRAY_BRUSH
        return solid(QColor(0x80, 0x80, 0x80));
    case 3: // DKGRAY_BRUSH
        return solid(QColor(0x40, 0x40, 0x40));
    case 4: // BLACK_BRUSH
        return solid(Qt::black);
    case 5: // NULL_BRUSH
        return Brush{Brush::Kind::Null, Qt::white, 0, {}};
    case 6: // WHITE_PEN
        return pen(0, Qt::white);
    case 7: // BLACK_PEN
        return pen(0, Qt::black);
    case 8: // NULL_PEN
        // Style 5 is what Pen::isNull tests for.
        return pen(5, Qt::black);
    case 10: // OEM_FIXED_FONT
    case 11: // ANSI_FIXED_FONT
    case 16: // SYSTEM_FIXED_FONT
        return font("Courier New", 400);
    case 12: // ANSI_VAR_FONT
    case 14: // DEVICE_DEFAULT_FONT
    case 17: // DEFAULT_GUI_FONT
        return font("MS Sans Serif", 400);
    case 13: // SYSTEM_FONT
        return font("System", 700);
    case 15: // DEFAULT_PALETTE
        // A known object that draws nothing, unlike nullopt, which means the index is unknown.
        return GdiObject{};
    case 18: // DC_BRUSH: its default colour
        return solid(Qt::white);
    case 19: // DC_PEN
        return pen(0, Qt::black);
    default:
        return std::nullopt;
    }
}

// ---- Text encodings ------------------------------------------------------------------------------------

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
constexpr std::array<char16_t, 32> cp1252High{0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                              0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

const char* codePageOf(int charset) {
    switch (charset) {
    case 128:
        return "Shift_JIS";
    case 129:
        return "windows-949";
    case 134:
        return "GBK";
    case 136:
        return "Big5";
    case 161:
        return "windows-1253";
    case 162:
        return "windows-1254";
    case 163:
        return "windows-1258";
    case 177:
        return "windows-1255";
    case 178:
        return "windows-1256";
    case 186:
        return "windows-1257";
    case 204:
        return "windows-1251";
    case 222:
        return "windows-874";
    case 238:
        return "windows-1250";
    default:
        // Null sends decodeAnsi straight to its Windows-1252 table.
        return nullptr;
    }
}

} // namespace

Brush logBrush(quint32 style, quint32 colour, quint32 hatch) {
    Brush brush;
    brush.colour = colourRef(colour);
    switch (style) {
    case 1: // BS_NULL
        brush.kind = Brush::Kind::Null;
        break;
    case 2: // BS_HATCHED
        brush.kind = Brush::Kind::Hatched;
        brush.hatch = hatch;
        break;
    default: // BS_SOLID, and patterns that need a bitmap the record cannot carry
        brush.kind = Brush::Kind::Solid;
        break;
    }
    return brush;
}

QString decodeAnsi(QByteArrayView bytes, int charset) {
    if (const char* codePage = codePageOf(charset)) {
        QStringDecoder decoder(codePage);
        if (decoder.isValid()) {
            QString text = decoder.decode(bytes);
            // Asked after the conversion to QString, which is what runs the decoder. One error
            // drops the whole result, and the string is decoded again from its first byte as
            // Windows-1252.
            if (!decoder.hasError()) {
                return text;
            }
        }
    }
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = uchar(c);
        // Gives one character per byte. 0x80 takes entry 0, U+20AC, and 0x99 takes entry 25,
        // U+2122, while 0xE9 lies outside the table and stands for itself.
        text.append(b >= 0x80 && b < 0xA0 ? QChar(cp1252High[b - 0x80]) : QChar(b));
    }
    return text;
}

} // namespace murivo::metafile
