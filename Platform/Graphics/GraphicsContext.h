#pragma once

class QPainter;
class QWidget;

// The platform's current graphics context of a thread: the painter that drawing code draws into
// when it is not handed one (an image that draws itself, a trace fill). A drawing makes its
// painter current for its duration; drawings nest, and each thread has its own.
namespace platform {

struct GraphicsPort
{
    QPainter *painter = nullptr;
    // Whether the painter's user space has y growing downwards (Qt's own sense).
    bool flipped = true;
    // Whether the output goes to the screen (not to a printer or a file).
    bool drawingToScreen = true;
};

class GraphicsContext
{
public:
    // The current port of the calling thread; its painter is null outside any drawing.
    static GraphicsPort current();
    // Whether the painter draws to the screen, from the kind of its paint device.
    static bool isDrawingToScreen(const QPainter *painter);

    // A port over a painter the caller already has, with the flip state of its user space.
    static GraphicsPort graphicsContextWithCGContext(QPainter *painter, bool flipped);
    // The older name of the same port.
    static GraphicsPort graphicsContextWithGraphicsPort(QPainter *painter, bool flipped);
    // The port a window is being drawn with: the current port when its painter draws on the
    // window or one of its widgets. Qt paints a widget only inside its paint event, so outside
    // the window's paint pass the port has no painter.
    static GraphicsPort graphicsContextWithWindow(const QWidget *window);

    // Makes a port current on this thread for the lifetime of the scope.
    class Scope
    {
    public:
        explicit Scope(const GraphicsPort &port);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        GraphicsPort _previous;
    };
};

} // namespace platform
