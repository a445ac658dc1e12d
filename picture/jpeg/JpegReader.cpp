// libjpeg reports what it finds through an error manager: errors, which stop it, and warnings, after which
// it goes on and fills in what it did not find. Here the warnings that mean missing or damaged picture
// data stop it as errors do (a longjmp out of the library, as libjpeg's own examples do), and the source
// manager notes where the data ran out. Between setjmp and a longjmp back to it, no object with a
// destructor is made: what lives across it is held by the caller.
#include "picture/jpeg/JpegReader.h"

#include "failure/Failure.h"
#include "picture/limits/PictureLimits.h"

#include <QFileInfo>
#include <QSysInfo>

#include <array>
#include <csetjmp>
#include <cstdio> // before jpeglib.h, which uses FILE

#include <jpeglib.h>
// after jpeglib.h: its configuration says which messages there are
#include <jerror.h>

namespace murivo {

namespace {

// What ended a decode early: an error of libjpeg's, or one of the warnings that refuse the file.
enum class Stop { None, Error, ScanEndsEarly, DamagedData, DamagedStructure };

struct ErrorManager : jpeg_error_mgr {
    std::jmp_buf jump;
    Stop stop = Stop::None;
};

[[noreturn]] void stopWith(j_common_ptr info, Stop stop) {
    auto* errors = static_cast<ErrorManager*>(info->err);
    errors->stop = stop;
    std::longjmp(errors->jump, 1);
}

extern "C" void errorExit(j_common_ptr info) {
    stopWith(info, Stop::Error);
}

// Trace messages (level 0 and above) and the warnings that leave the picture whole pass in silence:
// stray bytes between segments, an unknown JFIF version, a damaged ICC profile, odd SOS parameters of a
// sequential scan (which its decoding does not use).
extern "C" void emitMessage(j_common_ptr info, int level) {
    if (level >= 0) {
        return;
    }
    switch (info->err->msg_code) {
    case JWRN_HIT_MARKER: // the coded data ends before the scan's last MCU: the rest would be zeros
        stopWith(info, Stop::ScanEndsEarly);
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC: // another marker where the next restart marker belongs
        stopWith(info, Stop::DamagedData);
    case JWRN_BOGUS_PROGRESSION: // a scan refines coefficients that were never coded
        stopWith(info, Stop::DamagedStructure);
    default:
        break;
    }
}

// The file's bytes, whole; past their end an end-of-image marker, as libjpeg asks of a source that has
// nothing more, noting that the data ran out and whether a scan's coded data was being read then.
struct Source : jpeg_source_mgr {
    const JOCTET* bytes = nullptr;
    std::size_t size = 0;
    bool ranOut = false;
    bool ranOutInScan = false;
};

const std::array<JOCTET, 2> endOfImage{0xFF, JPEG_EOI};

extern "C" void initSource(j_decompress_ptr info) {
    auto* source = static_cast<Source*>(info->src);
    source->next_input_byte = source->bytes;
    source->bytes_in_buffer = source->size;
}

extern "C" boolean fillInputBuffer(j_decompress_ptr info) {
    auto* source = static_cast<Source*>(info->src);
    if (!source->ranOut) {
        source->ranOut = true;
        // A scan's rows are counted from 0 to total_iMCU_rows; the markers after it are read once all are.
        source->ranOutInScan = info->total_iMCU_rows > 0 && info->input_iMCU_row < info->total_iMCU_rows;
    }
    source->next_input_byte = endOfImage.data();
    source->bytes_in_buffer = endOfImage.size();
    return TRUE;
}

extern "C" void skipInputData(j_decompress_ptr info, long count) {
    auto* source = static_cast<Source*>(info->src);
    while (count > 0) {
        if (std::size_t(count) <= source->bytes_in_buffer) {
            source->next_input_byte += count;
            source->bytes_in_buffer -= std::size_t(count);
            return;
        }
        count -= long(source->bytes_in_buffer);
        fillInputBuffer(info);
    }
}

extern "C" void termSource(j_decompress_ptr) {}

// The components each scan has coded, as a bit set by component index.
struct Scans {
    unsigned components = 0;
    void add(const jpeg_decompress_struct& info) {
        for (int i = 0; i < info.comps_in_scan; ++i) {
            components |= 1u << info.cur_comp_info[i]->component_index;
        }
    }
};

// One decode: libjpeg's state, its error and source managers, and what the scans coded.
class Decoding {
public:
    explicit Decoding(const QByteArray& data) {
        m_info.err = jpeg_std_error(&m_errors);
        m_errors.error_exit = errorExit;
        m_errors.emit_message = emitMessage;
        m_source.bytes = reinterpret_cast<const JOCTET*>(data.constData());
        m_source.size = std::size_t(data.size());
        m_source.init_source = initSource;
        m_source.fill_input_buffer = fillInputBuffer;
        m_source.skip_input_data = skipInputData;
        m_source.resync_to_restart = jpeg_resync_to_restart;
        m_source.term_source = termSource;
    }
    ~Decoding() {
        if (m_created) {
            jpeg_destroy_decompress(&m_info);
        }
    }
    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;

    // Reads the headers up to the first scan; false when libjpeg stopped.
    bool readHeader();
    // Reads the scans (all of them first, when there are several) and decodes the picture into image;
    // false when libjpeg stopped or the scans leave the picture incomplete (whole() says so then).
    bool decode(QImage& image);

    const jpeg_decompress_struct& info() const { return m_info; }
    Stop stop() const { return m_errors.stop; }
    bool ranOut() const { return m_source.ranOut; }
    // Why the scans read leave the picture incomplete; empty when they do not. Only until the decompression
    // is finished, which frees what the decoder knows of the coefficients.
    QString incomplete() const;
    QString libraryMessage() {
        std::array<char, JMSG_LENGTH_MAX> text{};
        (*m_errors.format_message)(reinterpret_cast<j_common_ptr>(&m_info), text.data());
        return QString::fromLocal8Bit(text.data());
    }

private:
    bool readRows(QImage& image);

    jpeg_decompress_struct m_info{};
    ErrorManager m_errors{};
    Source m_source{};
    Scans m_scans;
    bool m_created = false;
};

bool Decoding::readHeader() {
    if (setjmp(m_errors.jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&m_info);
    m_created = true;
    // Enough for the coefficients of any picture within the limits, held whole for a progressive file.
    m_info.mem->max_memory_to_use = long(maxWorkingCopyBytes * 4);
    m_info.src = &m_source;
    if (jpeg_read_header(&m_info, TRUE) != JPEG_HEADER_OK) {
        ERREXIT(&m_info, JERR_NO_IMAGE); // tables only
    }
    m_scans.add(m_info); // the first scan, whose header ends the headers
    return true;
}

bool Decoding::decode(QImage& image) {
    if (setjmp(m_errors.jump) != 0) {
        return false;
    }
    const bool severalScans = jpeg_has_multiple_scans(&m_info) != 0;
    switch (m_info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        m_info.out_color_space = JCS_GRAYSCALE;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        m_info.out_color_space = JCS_CMYK;
        break;
    default:
        if (m_info.num_components != 3) {
            ERREXIT1(&m_info, JERR_BAD_J_COLORSPACE, m_info.jpeg_color_space);
        }
        // Straight into RGB32's pixels (0xffRRGGBB in the machine's byte order).
        m_info.out_color_space = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
        break;
    }
    // With several scans the decoder holds every coefficient until the last scan anyway: they are read
    // first, so that an incomplete picture is refused before it is decoded.
    m_info.buffered_image = severalScans ? TRUE : FALSE;
    jpeg_start_decompress(&m_info);
    if (severalScans) {
        for (;;) {
            const int read = jpeg_consume_input(&m_info);
            if (read == JPEG_REACHED_EOI || read == JPEG_SUSPENDED) {
                break;
            }
            if (read == JPEG_REACHED_SOS) {
                m_scans.add(m_info);
            }
        }
        if (!incomplete().isEmpty()) {
            return false;
        }
        jpeg_start_output(&m_info, m_info.input_scan_number);
        if (!readRows(image)) {
            return false;
        }
        jpeg_finish_output(&m_info);
    } else if (!readRows(image)) {
        return false;
    }
    // Asked before the decoder lets go of what it knows of the scans (a single scan's coded data has all
    // been read by now, so the markers after it are all that is left).
    if (!incomplete().isEmpty()) {
        return false;
    }
    jpeg_finish_decompress(&m_info); // reads on to the end-of-image marker
    return true;
}

bool Decoding::readRows(QImage& image) {
    const int width = int(m_info.output_width);
    const int height = int(m_info.output_height);
    image =
        QImage(width, height,
               m_info.out_color_space == JCS_GRAYSCALE ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    if (image.isNull()) {
        ERREXIT1(&m_info, JERR_OUT_OF_MEMORY, 0);
    }
    const bool cmyk = m_info.out_color_space == JCS_CMYK;
    JSAMPARRAY cmykRow = cmyk ? (*m_info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&m_info),
                                                            JPOOL_IMAGE, JDIMENSION(width) * 4, 1)
                              : nullptr;
    while (m_info.output_scanline < m_info.output_height) {
        const int y = int(m_info.output_scanline);
        if (cmyk) {
            jpeg_read_scanlines(&m_info, cmykRow, 1);
            // As Qt's reader: the inverted CMYK that Adobe's programs write, each channel times black.
            const JSAMPLE* in = cmykRow[0];
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x, in += 4) {
                const int k = in[3];
                out[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
            }
            continue;
        }
        std::array<JSAMPROW, 16> rows{};
        const int count = std::min<int>(int(rows.size()), height - y);
        for (int i = 0; i < count; ++i) {
            rows[std::size_t(i)] = image.scanLine(y + i);
        }
        jpeg_read_scanlines(&m_info, rows.data(), JDIMENSION(count));
    }
    return true;
}

QString Decoding::incomplete() const {
    const bool ranOut = m_source.ranOut;
    if (m_info.arith_code && ranOut && m_source.ranOutInScan) {
        return QStringLiteral("the file is cut short (its arithmetic-coded JPEG scan runs to the end of the "
                              "file, without an end marker)");
    }
    const unsigned all = (1u << m_info.num_components) - 1;
    if (m_info.progressive_mode && m_info.coef_bits != nullptr) {
        for (int c = 0; c < m_info.num_components; ++c) {
            for (int k = 0; k < DCTSIZE2; ++k) {
                // -1: never coded; else the lowest bit coded so far, 0 once it is whole.
                const int bit = m_info.coef_bits[c][k];
                if ((k == 0 && bit < 0) || (ranOut && bit != 0)) {
                    return QStringLiteral(
                        "the file is cut short (its JPEG scans end before the picture is whole)");
                }
            }
        }
    } else if ((m_scans.components & all) != all) {
        return QStringLiteral("the file is cut short (its JPEG scans end before the picture is whole)");
    }
    return {};
}

} // namespace

QImage readJpeg(const QByteArray& data, const QString& fileName, qint64 maxPixels) {
    const auto refuse = [&](const QString& what) {
        return Failure(QStringLiteral("Cannot read '%1': %2").arg(QFileInfo(fileName).fileName(), what));
    };
    Decoding decoding(data);
    const auto failed = [&]() {
        switch (decoding.stop()) {
        case Stop::ScanEndsEarly:
            return refuse(
                QStringLiteral("the file is cut short (its JPEG scans end before the picture is whole)"));
        case Stop::DamagedData:
            return refuse(
                decoding.ranOut()
                    ? QStringLiteral("the file is cut short (its JPEG scans end before the picture is whole)")
                    : QStringLiteral("its JPEG picture data is damaged"));
        case Stop::DamagedStructure:
            return refuse(QStringLiteral("its JPEG structure is damaged"));
        case Stop::Error:
            if (decoding.ranOut()) {
                return refuse(QStringLiteral("the file is cut short (the JPEG picture has no end)"));
            }
            return refuse(QStringLiteral("it is not a valid JPEG file (%1)").arg(decoding.libraryMessage()));
        case Stop::None:
            break;
        }
        return refuse(decoding.incomplete());
    };
    if (!decoding.readHeader()) {
        throw failed();
    }
    const qint64 width = decoding.info().image_width;
    const qint64 height = decoding.info().image_height;
    checkPictureSize(width, height, fileName);
    if (maxPixels >= 0 && width * height > maxPixels) {
        throw refuse(QStringLiteral("its picture has more than %1 pixels").arg(maxPixels));
    }
    QImage image;
    if (!decoding.decode(image)) {
        throw failed();
    }
    return image;
}

} // namespace murivo
