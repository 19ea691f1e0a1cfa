/*
 * Decides whether the welcome panel belongs over the map, and creates or removes it to match while
 * the view draws. The setter only records the wish and requests a redraw; the panel itself changes
 * in drawEmptyMessageView, which asks shouldShowEmptyMessageView each time it gets past its early
 * return. A panel that already stands is left alone, so its text, colour and geometry are those of
 * the moment it was built.
 */
#include "MapViewEmptyMessage.h"

#include "HVBackgroundView.h"
#include "MRModelController.h"
#include "MapView.h"

#include "Platform/Foundation/Bundle.h"

#include <algorithm>

#include <QFile>
#include <QLabel>
#include <QVBoxLayout>

namespace MapViewEmptyMessageFile {
// The panel's preferred size, the margins it keeps from the map's edges and the inset of its text.
constexpr double messageWidth = 640;
constexpr double messageHeight = 200;
constexpr double messageTopMargin = 50;
constexpr double messageSideMargin = 15;
constexpr int messageTextInset = 20;

QString welcomeText()
{
    const QString path = platform::Bundle::named(QStringLiteral("Moravel")).pathForResource(QStringLiteral("Welcome"), QStringLiteral("html"));
    QFile file(path);
    // With no resource path or an unreadable file the text is empty, and the panel is still built,
    // without words.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}
} // namespace MapViewEmptyMessageFile

using namespace MapViewEmptyMessageFile;

bool MapViewEmptyMessage::shouldShowEmptyMessageView() const
{
    // A view without a model controller counts as empty, just like a controller without elements.
    // A preview route or a view that is not editable rules the panel out whatever the flag says.
    return _shouldShowEmptyMessageView && !(_view.modelController() && _view.modelController()->containsElements()) && !_view.preview().previewRoute()
           && _view.isEditable();
}

void MapViewEmptyMessage::setShouldShowEmptyMessageView(bool show)
{
    if (show == _shouldShowEmptyMessageView)
        return;
    _shouldShowEmptyMessageView = show;
    _view.setNeedsDisplay();
}

CGRect MapViewEmptyMessage::rectForEmptyMessageView() const
{
    const CGRect b = CGRect::fromQRectF(_view.bounds());
    // For bounds of 1000 by 800 at the origin this gives x = (1000 - 640) / 2 = 180 and y = (800 -
    // 200) / 2 + 50 = 350. Drawing takes only the size from here and places the panel itself.
    return CGRectMake(b.origin.x + (b.size.width - messageWidth) / 2, b.origin.y + (b.size.height - messageHeight) / 2 + 50,
                      messageWidth, messageHeight);
}

void MapViewEmptyMessage::drawEmptyMessageView(const CGRect &)
{
    // No grid yet (both corners zero): nothing to place the panel over.
    const GeoRect &display = _view.displayGeoRect();
    // This return comes before the removal below, so drawing to a PDF neither builds a panel nor
    // takes down one that is showing.
    if ((HVIsZeroGeoPoint(display.botLeft) && HVIsZeroGeoPoint(display.topRight)) || !_view.bindings().updateOnObserve() || _view.isDrawingToPDF())
        return;
    if (!shouldShowEmptyMessageView()) {
        if (_emptyMessageView) {
            // The panel vanishes at once, but its destruction waits for the event loop. The
            // pointer is cleared by hand because it would stay set until then, and a draw in
            // between would take the old panel for a standing one.
            _emptyMessageView->hide();
            _emptyMessageView->setParent(nullptr);
            _emptyMessageView->deleteLater();
        }
        _emptyMessageView = nullptr;
        return;
    }
    if (_emptyMessageView)
        return;
    auto *panel = new HVBackgroundView(&_view);
    panel->setBackgroundColor(_view.hudColor());
    panel->setCornerRadius(10);
    panel->setBorderColor(Qt::white);
    panel->setBorderWidth(3);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(messageTextInset, messageTextInset, messageTextInset, messageTextInset);
    auto *text = new QLabel(panel);
    text->setObjectName(QStringLiteral("EmptyMessageText"));
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    // A disabled label draws its text from the palette's Disabled group, so white has to be set
    // there and not only for the active and inactive states.
    text->setEnabled(false);
    text->setFocusPolicy(Qt::NoFocus);
    text->setAutoFillBackground(false);
    QPalette palette = text->palette();
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Active, QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, Qt::white);
    text->setPalette(palette);
    text->setText(welcomeText());
    layout->addWidget(text);
    _emptyMessageView = panel;
    // Centred horizontally at its preferred size, narrower when the map is, below the top margin.
    const CGRect preferred = rectForEmptyMessageView();
    const double width = _view.width();
    const double height = _view.height();
    // A map 500 wide leaves 470, so the panel is 470 wide at x = 15; one 1000 wide keeps the full
    // 640 at x = 180. The lower bound of zero keeps a tiny map from producing a negative size.
    const double available = std::max(0.0, width - 2 * messageSideMargin);
    const double panelWidth = std::min(preferred.size.width, available);
    const double panelHeight = std::min(preferred.size.height, std::max(0.0, height - messageTopMargin - messageSideMargin));
    panel->setGeometry(int((width - panelWidth) / 2), int(messageTopMargin), int(panelWidth), int(panelHeight));
    panel->show();
}
