#pragma once

#include <QLabel>
#include <QVariant>

// The title of a group row of the place-search results. The table hands every cell view its
// row's object value; this field has none and ignores what it is given, so only the controller's
// setStringValue() decides its text.
class LocationSearchGroupTextField : public QLabel
{
    Q_OBJECT

public:
    explicit LocationSearchGroupTextField(QWidget *parent = nullptr);

    QVariant objectValue() const { return {}; }
    void setObjectValue(const QVariant &value) { Q_UNUSED(value); }

    QString stringValue() const { return text(); }
    void setStringValue(const QString &value) { setText(value); }
};
