#pragma once

#include "HVShape.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QTextCharFormat>
#include <QTransform>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class HVBezierPathSketch;
class HVImageBlitBatch;
class MapView;
class MRSection;
class MRWayPoint;

// The painting of the map view's layers: the guides of a moved bitmap, the highlighted track,
// the sections (through the kept picture of the network where the painter allows), the preview
// route, the way points with their labels, and the pieces they are made of. The view decides in
// its paint which layers are drawn and in what order; this object draws each from the view's
// state (its visible elements, selection, highlight, scale and recorded sketches), which the view
// hands it as itself. It keeps what only drawing needs: the network's picture and the state of
// the pass in progress.
class MapViewPainter
{
public:
    explicit MapViewPainter(MapView &view)
        : _view(view)
    {
    }
    MapViewPainter(const MapViewPainter &) = delete;
    MapViewPainter &operator=(const MapViewPainter &) = delete;

    // ---- Layers, in the order the view's paint draws them ----

    void drawGuidesForMovedBitmap();
    void drawHiliteTrackInRect(const CGRect &dirtyRect);
    // Draws the sections, and the way points unless a preview route lies between them, through
    // the network layer; false when the painter cannot hold one.
    bool drawNetworkThroughLayer();
    // Whether the last drawNetworkThroughLayer() drew the way points too.
    bool networkLayerHoldsWayPoints() const { return _networkLayer.withWayPoints; }
    void drawSections(const CGRect &dirtyRect);
    void drawPreviewRouteInRect(const CGRect &dirtyRect);
    void drawWayPointsInRect(const CGRect &dirtyRect);

    // ---- The network layer ----

    void flushNetworkLayer();
    // The layer is drawn again as a whole at the next paint: what all its elements look like
    // changed (a default, the label type, a route).
    void invalidateNetworkLayer() { _networkLayer.stale = true; }
    // The layer draws the element's old and new place again at the next paint.
    void networkElementChanged(const void *element)
    {
        if (element)
            _networkLayer.changed.insert(element);
    }
    // Elements came into view or left it: the layer draws again where they lie.
    void visibleSetChanged() { _networkLayer.visibleSetChanged = true; }
    // The content moved by the offset since the layer was drawn.
    void networkLayerMoved(QPointF offset) { _networkLayer.offset += offset; }

    // During a drawing pass: the selected sections, looked up once; nothing outside a pass.
    const std::optional<QSet<const MRSection *>> &passSelectedSections() const { return _passSelectedSections; }

    // ---- Pieces ----

    // The visible sections in their drawing order: the others, the preview route's, the selected
    // one, the one during layout.
    QList<std::shared_ptr<MRSection>> sectionsInDrawingOrder();
    // The attributes and colours drawSection gives the section's sketch in the current state,
    // and their signature.
    QString sectionSketchStyle(const std::shared_ptr<MRSection> &section, unsigned long &attributes, QColor &frame,
                               QColor &fill);
    void drawSection(const std::shared_ptr<MRSection> &section, const CGRect &dirtyRect);
    // The attribute bits are MapView's Sketch… values.
    std::shared_ptr<HVBezierPathSketch> sectionSketchPath(const std::shared_ptr<QPainterPath> &path,
                                                          unsigned long attributes, const QColor &frameColor,
                                                          const QColor &fillColor) const;
    // The text a section's label shows in the current display type; null for none.
    QString sectionLabelStringFor(const std::shared_ptr<MRSection> &section);
    std::shared_ptr<HVBezierPathSketch> sectionLabelSketchPathFor(const std::shared_ptr<MRSection> &section,
                                                                  CGPoint point, const QColor &color);
    QTextCharFormat sectionLabelAttributes();
    // A new label display type takes other fonts.
    void forgetSectionLabelAttributes() { _cachedSectionLabelAttributes.clear(); }
    void releaseLabelAttributes();
    void drawTrackPointsForSection(const std::shared_ptr<MRSection> &section, bool emphasize);
    void drawTrackPointAt(CGPoint point, double size, const QColor &color);
    void drawWayPoint(const std::shared_ptr<MRWayPoint> &wayPoint, const CGRect &dirtyRect, bool selected, bool hilite);
    void drawShadowString(const QString &string, CGPoint point, QTextCharFormat &attributes);
    void drawShadowString(const QString &string, CGPoint point, double size);
    QSizeF boundsForShadowString(const QString &string, QTextCharFormat &attributes, double fontSize) const;
    void drawImage(const QImage &image, const CGRect &rect, double degrees);
    // The white direction arrow of route way points and the track marker.
    static QImage whiteArrowImage();
    std::shared_ptr<QPainterPath> bezierPathFromPreviewRoute();
    // The way points drawn in the last pass (for tests and the label layers).
    const QSet<const MRWayPoint *> &wayPointDrawLayers() const { return _drawnWayPoints; }

private:
    // The drawn network (sections, then way points) as one image in device pixels: a pan shifts
    // it and draws only what it exposes, since replaying thousands of sketches takes several
    // frames' time. An announced element change, elements coming into view or leaving it, and a
    // new selection or highlight (compared once per frame) draw again where those elements lie;
    // a new default, label type, preview route, zoom, size or pixel density draws it all.
    struct NetworkLayer
    {
        // One drawn element, in drawing order, with the pixels it may touch.
        struct Item
        {
            std::shared_ptr<MRSection> section;
            std::shared_ptr<MRWayPoint> wayPoint;
            bool selected = false;
            bool hilite = false;
            QRect pixelBounds;
        };
        // What the picture depends on besides its elements, looked up once per frame.
        struct State
        {
            const void *selectedSection = nullptr;
            QList<const void *> selectedSections; // those the drawing shows as selected
            QList<const void *> selectedWayPoints;
            const void *hiliteSection = nullptr;
            const void *hiliteWayPoint = nullptr;
            const void *layoutSection = nullptr;
            const void *previewRoute = nullptr;
            std::size_t selectedTrackPoint = 0;
            bool operator==(const State &) const = default;
        };
        QImage image;
        QTransform transform; // view coordinates to the image's pixels
        double scale = 1.0;
        long zoomLevel = -1;
        unsigned long labelDisplayType = 0;
        bool drawingToBuffer = false;
        bool withWayPoints = false;
        State state;
        QPointF offset; // the pans since the image was drawn, in view coordinates
        bool stale = true;
        bool visibleSetChanged = false;
        QSet<const void *> changed; // sections and way points to draw again
        std::vector<Item> items;
        // While set, drawSection and drawWayPoint append what they draw to the items.
        std::vector<Item> *recorder = nullptr;
        // While set, drawSection leaves its sketch's image to this batch where it can.
        HVImageBlitBatch *blits = nullptr;
    };
    NetworkLayer::State networkLayerState() const;
    void redrawNetworkLayer(const QTransform &layerTransform, const QSize &size);
    bool updateNetworkLayerAfterPan(const QTransform &layerTransform, const NetworkLayer::State &state);

    MapView &_view;
    NetworkLayer _networkLayer;
    std::optional<QSet<const MRSection *>> _passSelectedSections;
    const QSet<std::shared_ptr<MRWayPoint>> *_passVisibleWayPoints = nullptr;
    // The way points drawn so far in the current way-point pass.
    QSet<const MRWayPoint *> _drawnWayPoints;
    QTextCharFormat _wayPointLabelFormat;
    bool _hasWayPointLabelFormat = false;
    QVariantMap _cachedSectionLabelAttributes;
    QVariantMap _cachedWayPointLabelAttributes;
};
