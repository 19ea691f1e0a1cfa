#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

#include <mutex>

// The measured layout of one block of text: the text, how it is drawn (font and the alignment
// and wrapping flags of QPainter::drawText), and its bounding rectangle. Each property may be
// read and written from any thread.
class UXActionSheetTextAttributes
{
public:
    struct Attributes
    {
        QFont font;
        int flags = 0;
    };

    QString text() const;
    void setText(const QString &text);
    Attributes attributes() const;
    void setAttributes(const Attributes &attributes);
    QRectF bounds() const;
    void setBounds(const QRectF &bounds);

private:
    mutable std::mutex _lock;
    QString _text;
    Attributes _attributes;
    QRectF _bounds;
};
