#pragma once

#include "MVAnnotationView.h"

#include <QIcon>

#include <cstdint>

// The start or finish flag of a path: the kit's flag picture, its pole's foot on the coordinate.
class MVPathFlagView : public MVAnnotationView
{
    Q_OBJECT
public:
    enum : std::uint64_t { FlagSymbolStart = 0, FlagSymbolFinish = 1 };

    MVPathFlagView(platform::AnnotationPtr annotation, QString reuseIdentifier, QWidget *parent = nullptr);

    std::uint64_t flagSymbol() const { return _flagSymbol; }
    void setFlagSymbol(std::uint64_t flagSymbol);
    const QIcon &flagImage() const { return _flagImage; }
    QSizeF intrinsicContentSize() const override;
    void sizeToFit();
    bool isFlipped() const { return true; }
    bool isOpaque() const { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::uint64_t _flagSymbol = FlagSymbolStart;
    QIcon _flagImage;
};
