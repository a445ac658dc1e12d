#pragma once

// What the Windows metafile and enhanced metafile players read from their records: the limits of one
// metafile, bounds-checked record reads, the GDI objects the records create (held by value), the object
// table they go into, the stock objects, colours and 8-bit text.

#include <QByteArrayView>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace murivo::metafile {

// What one metafile may ask for. Beyond these the file is refused, except text, which is cut short.
constexpr qint64 maxRecords = 1'000'000;
constexpr qint64 maxPointsPerRecord = 1'000'000;
constexpr qint64 maxPointsTotal = 20'000'000;
constexpr int maxObjects = 65535;
constexpr int maxSaveDepth = 4096;
constexpr int maxTextChars = 8192;       // per text record
constexpr qint64 maxTextTotal = 200'000; // characters drawn in all
// Device coordinates are kept within this range; nothing beyond it can reach the picture.
constexpr double maxDeviceCoordinate = 16'777'216.0;

// Thrown when a record's contents contradict its size; the player turns it into a Failure that names
// the file and the record.
struct Damaged {
    QString why;
};

// Throws the Failure "Cannot read '<file name>': <why>".
[[noreturn]] void failFile(const QString& fileName, const QString& why);

// One record's bytes, every read checked against its length.
class RecordView {
public:
    RecordView(const char* data, qsizetype size)
        : m_data(data)
        , m_size(size) {}

    qsizetype size() const { return m_size; }
    bool has(qint64 offset, qint64 bytes) const {
        return offset >= 0 && bytes >= 0 && offset <= m_size && bytes <= m_size - offset;
    }
    quint8 u8(qint64 offset) const;
    quint16 u16(qint64 offset) const;
    qint16 i16(qint64 offset) const;
    quint32 u32(qint64 offset) const;
    qint32 i32(qint64 offset) const;
    float f32(qint64 offset) const;
    // The bytes [offset, offset + bytes) of the record; throws Damaged if they are not all inside.
    QByteArrayView bytes(qint64 offset, qint64 bytes) const;
    // Throws Damaged unless count items of itemBytes each fit from offset on.
    void needItems(qint64 offset, qint64 count, qint64 itemBytes, const char* what) const;

private:
    void need(qint64 offset, qint64 bytes) const;

    const char* m_data;
    qsizetype m_size;
};

// GDI objects, held by value: a selected object stays in effect after it is deleted, as in GDI.
struct Pen {
    quint32 style = 0; // PS_* style, end cap and join bits
    double width = 0;  // logical units; 0 or 1 device pixel is a cosmetic pen
    QColor colour = Qt::black;
    std::vector<qreal> userDashes; // PS_USERSTYLE, in pen widths
    bool isNull() const { return (style & 0xF) == 5; }
};

struct Brush {
    enum class Kind { Solid, Null, Hatched, Pattern };
    Kind kind = Kind::Solid;
    QColor colour = Qt::white;
    quint32 hatch = 0; // HS_*; values beyond HS_DIAGCROSS draw solid
    QImage pattern;
};

struct Font {
    double height = 0; // logical units: negative = character height, positive = cell height
    double width = 0;
    int escapement = 0; // tenths of a degree, counter-clockwise
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int charset = 0;
    int pitchAndFamily = 0;
    QString face;
    bool deviceUnits = false; // stock fonts: height in device pixels
};

// A region as rectangles in logical units (WMF); EMF regions arrive in device units as QRegion data.
struct Region {
    std::vector<QRect> rects;
};

// Palettes, colour spaces and other objects that take a slot but draw nothing are monostate.
using GdiObject = std::variant<std::monostate, Pen, Brush, Font, Region>;

// The object table. WMF objects take the lowest free slot; EMF records name their slot.
class ObjectTable {
public:
    // The slot the object took, or nullopt when the table is full.
    std::optional<int> addAtLowestFree(GdiObject object);
    // Puts the object in a named slot; false when the index is beyond the table's limit.
    bool put(quint32 index, GdiObject object);
    // The object in a slot, or null when the slot is empty or out of range.
    const GdiObject* get(quint32 index) const;
    void remove(quint32 index);

private:
    std::vector<std::optional<GdiObject>> m_slots;
    size_t m_lowestFree = 0; // every slot below it is taken
};

// The EMF stock object for an index with the high bit set, or nullopt for an unknown one.
std::optional<GdiObject> stockObject(quint32 index);

// A LOGBRUSH (style, COLORREF, hatch) as a brush. Styles other than BS_NULL and BS_HATCHED draw solid:
// a pattern brush needs a bitmap this record cannot carry.
Brush logBrush(quint32 style, quint32 colour, quint32 hatch);

// The text of an 8-bit string in the font's character set.
QString decodeAnsi(QByteArrayView bytes, int charset);

// A COLORREF (0x00bbggrr) as a colour.
inline QColor colourRef(quint32 value) {
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

} // namespace murivo::metafile
