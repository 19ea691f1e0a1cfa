#pragma once

#include "FITMessages.h"

#include <QByteArrayView>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class FITMesgListener;

// Decodes the bytes of a FIT file (the binary format of sports devices) into the messages the
// program reads: file_id, session, lap and record (FITMessages.h). Every other message, every
// field the program does not read and every developer field is skipped by its size.
//
// A file is a 12- or 14-byte header (".FIT", protocol version, data size, an optional header
// CRC where 0 means none), the data records and a CRC-16 over header and data. Files may be
// chained: another whole file may follow the CRC; each starts with no definitions and no
// timestamp. Definition records give, per local message type, the global message number, the
// byte order of its fields (the architecture byte) and each field's number, size and base type;
// data records carry the values. An array field yields its element 0. A field holding its base
// type's invalid value is absent. A compressed-timestamp header gives its message the time of
// the last full timestamp advanced by its 5-bit offset, rolling over every 32 seconds.
//
// Every read is bounds-checked against the bytes given: sizes and counts in the file are
// trusted only as far as the bytes present bear them out, so nothing is allocated beyond what
// the bytes hold. A decoder keeps all its state in itself and shares none, so separate decoders
// may run on separate threads at the same time.
class FITDecoder
{
public:
    // The typed result of decoding a whole file.
    struct Result
    {
        enum class Status {
            Complete,        // the file is intact and every message was read
            IntegrityFailed, // a header, a data size or a CRC does not fit; nothing was read
            Malformed,       // the content broke off or contradicts itself; see errorText
        };
        Status status = Status::Complete;
        QString errorText;
        // The messages read; what came before a malformed place is kept.
        FITActivity activity;
    };

    FITDecoder();

    // Whether every file of the chain has a valid header (header CRC 0 or matching), a data
    // size that the bytes hold, and a matching file CRC, with nothing left over after the last.
    bool checkIntegrity(QByteArrayView bytes) const;

    // Reads the messages from the start of the bytes and hands each one the program reads to
    // the listener. Answers true when every record was read, false when the content is
    // malformed (errorText() tells why); the messages before that place were delivered.
    // Reads whatever the CRCs say: check the integrity first to refuse damaged files.
    bool read(QByteArrayView bytes, FITMesgListener &listener);

    // Why the last read failed; empty after a complete read.
    QString errorText() const { return _errorText; }

    // Checks the integrity and, when it holds, reads every message into typed records.
    static Result decode(QByteArrayView bytes);

    // The FIT CRC-16 (polynomial 0x8005, reflected, start 0) of the bytes, continued from crc.
    static quint16 crc16(QByteArrayView bytes, quint16 crc = 0);

    // Seconds between 1989-12-31T00:00:00Z, where FIT times start, and 2001-01-01T00:00:00Z.
    static constexpr double FITTimeOffsetToReferenceDate = 347241600.0;
    // Degrees of a position in semicircles: 180 / 2^31.
    static constexpr double DegreesPerSemicircle = 90.0 / 1073741824.0;

private:
    // A field of a definition that the program reads, where it lies in the data record.
    struct FieldPlan
    {
        quint32 offset;
        quint8 number;
        quint8 size;
        quint8 baseType;
    };
    struct Definition
    {
        bool defined = false;
        bool bigEndian = false;
        quint16 globalNumber = 0;
        quint32 size = 0; // bytes of a data record, developer fields included
        std::vector<FieldPlan> fields;
    };

    bool readFile(const uchar *bytes, qsizetype size, qsizetype &position, FITMesgListener &listener);
    bool readDefinition(const uchar *bytes, qsizetype &position, qsizetype end, quint8 header);
    void deliver(const Definition &definition, const uchar *record, std::optional<quint32> compressedTime,
                 FITMesgListener &listener);
    // The speed and the running distance of a record that packs both into three bytes, as
    // devices without a GPS (foot pods, speed sensors) write them.
    void takeCompressedSpeedDistance(FITRecordMesg &record, const uchar *packed);
    bool fail(const QString &text);

    static constexpr double PackedDistanceScale = 16; // units of the packed distance per metre
    struct PackedDistance
    {
        qint64 total = 0; // 1/16 m since the start
        quint32 last = 0; // the last 12 bits read
    };

    std::array<Definition, 16> _definitions;
    quint32 _lastTimestamp = 0;
    std::optional<PackedDistance> _packedDistance;
    QString _errorText;
};
