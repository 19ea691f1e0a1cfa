#pragma once

#include "FITDecoder.h"
#include "FITMesgListener.h"
#include "FITRecordList.h"

#include <QByteArrayView>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// Turns the messages of a FIT file into the dictionary that `FITParseFile` answers: "fileID"
// (the first file_id), "sessions", "laps" and "trackPoints" (every session, lap and record, in
// file order), each key present only when such a message was read. A file identity, session or
// lap becomes a small dictionary of plain numbers and dates as it is decoded; the records, which
// a file holds by the million, are packed into a FITRecordList instead.
class DictDecoder : public FITMesgListener
{
public:
    // Creates the root dictionary, checks the integrity of the bytes and reads them. Answers
    // the read's result, or false after writing "FIT file integrity failed." to standard output
    // when the integrity check fails (the root then stays without keys). After malformed
    // content errorText() tells why.
    bool Run(QByteArrayView bytes);

    void OnMesg(const FITMesg &mesg) override;

    // The root dictionary: what was decoded, whatever Run answered.
    const QVariantMap &root() const { return _root; }
    // Why the read stopped at malformed content; empty otherwise.
    QString errorText() const { return _errorText; }

private:
    void appendFileIdMesg(const FITFileIdMesg &mesg);
    void appendSessionMesg(const FITSessionMesg &mesg);
    void appendLapMesg(const FITLapMesg &mesg);
    void appendRecordMesg(const FITRecordMesg &mesg);

    QVariantMap _root;
    // The arrays grow here and enter the root when the read ends: appending through the root
    // would copy an array for every message.
    QVariantList _sessions;
    QVariantList _laps;
    FITRecordList _trackPoints;
    QString _errorText;
};
