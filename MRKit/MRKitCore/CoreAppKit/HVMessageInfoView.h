#pragma once

#include "HVBackgroundView.h"

#include <QLabel>
#include <QPointer>
#include <QString>

#include <memory>

class HVViewLayout;
class HVViewStyle;

// A background view that carries the name its owner keeps its state under (also its identifier
// when windows look their views up) and a detail text label that a layout file connects. The
// class itself sets neither its style, its layout nor its label. Main thread only.
class HVMessageInfoView : public HVBackgroundView
{
    Q_OBJECT
    Q_PROPERTY(QString autosaveName READ autosaveName WRITE setAutosaveName)

public:
    using HVBackgroundView::HVBackgroundView;
    ~HVMessageInfoView() override;

    const QString &autosaveName() const { return _autosaveName; }
    void setAutosaveName(const QString &name) { _autosaveName = name; }
    // Connected by a layout file; none otherwise.
    QLabel *detailTextLabel() const { return _detailTextLabel.data(); }

protected:
    void setDetailTextLabel(QLabel *label) { _detailTextLabel = label; }

private:
    QString _autosaveName;
    std::shared_ptr<HVViewStyle> _viewStyle;
    std::shared_ptr<HVViewLayout> _viewLayout;
    QPointer<QLabel> _detailTextLabel;
};
