/*
 * Places child widgets from linear constraints by handing known values from widget to widget, not
 * by solving all equations at once. Each run builds two AxisSolver objects, which loadSolvers()
 * fills with relations; a child is settled as soon as two facts fix its start and size. Relations
 * enter by falling priority and a fact once set stays, which is how the stronger constraint wins.
 * setGeometry() applies the rounded frames, while sizeHint() solves with the container's extent
 * unknown and then asks how large it must be. No solver outlives its run.
 */
#include "Platform/AppKit/ConstraintLayout.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>

namespace platform {

namespace ConstraintLayoutDetail {

// What a constraint says of a child along one axis: its start (left, top), end, centre, size or
// text baseline. Any two of start, end, centre and size place the child.
enum Fact { Start = 0, End, Center, Size, Baseline, FactCount };

// Both markers are negative so they cannot meet a child's index; the solver tests for a child with
// >= 0.
constexpr int kContainer = -1;
constexpr int kConstant = -2;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool isHorizontal(LayoutAttribute attribute)
{
    switch (attribute) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Right:
    case LayoutAttribute::Leading:
    case LayoutAttribute::Trailing:
    case LayoutAttribute::Width:
    case LayoutAttribute::CenterX:
        return true;
    // Top, bottom, height and the baselines are vertical. NotAnAttribute lands here too, but
    // loadSolvers() turns it away through factOf() first.
    default:
        return false;
    }
}

std::optional<Fact> factOf(LayoutAttribute attribute)
{
    switch (attribute) {
    case LayoutAttribute::Left:
    // Leading and trailing mean left and right whatever the widget's layout direction.
    case LayoutAttribute::Leading:
    case LayoutAttribute::Top:
        return Start;
    case LayoutAttribute::Right:
    case LayoutAttribute::Trailing:
    case LayoutAttribute::Bottom:
        return End;
    case LayoutAttribute::CenterX:
    case LayoutAttribute::CenterY:
        return Center;
    case LayoutAttribute::Width:
    case LayoutAttribute::Height:
        return Size;
    case LayoutAttribute::LastBaseline:
    case LayoutAttribute::FirstBaseline:
        return Baseline;
    case LayoutAttribute::NotAnAttribute:
        break;
    }
    return std::nullopt;
}

// One constraint along one axis: a.fa (relation) b.fb * m + c, with a and b child indexes, the
// container, or (for b) nothing.
struct Relation
{
    // "The second child's left equals the first's right plus 8" is stored with a = second, fa =
    // Start, b = first, fb = End, m = 1 and c = 8.
    int a;
    Fact fa;
    int b;
    Fact fb;
    double m;
    double c;
    LayoutRelation relation;
    LayoutPriority priority;
};

// One child's working state on one axis. Facts are exact values, lo and hi the limits that
// inequalities set. Once resolved is true, start and size are final, and value() derives
// everything from them instead of the facts.
struct Node
{
    QWidget *widget = nullptr;
    std::optional<double> facts[FactCount];
    // Baseline comes after Size in Fact and has no slot here, so code has to rule it out before
    // indexing lo or hi.
    double lo[Size + 1] = {-kInfinity, -kInfinity, -kInfinity, -kInfinity};
    double hi[Size + 1] = {kInfinity, kInfinity, kInfinity, kInfinity};
    bool resolved = false;
    double start = 0;
    double size = 0;
    double intrinsic = 0;
    std::vector<int> relations;
};

// Solves one axis. `extent` is the container's size along the axis; in fitting mode it is
// unknown, and the container's far edge, centre and size take no part.
class AxisSolver
{
public:
    AxisSolver(bool vertical, double extent, bool fitting)
        : _vertical(vertical), _extent(extent), _fitting(fitting)
    {
    }

    int nodeIndex(QWidget *widget)
    {
        for (size_t i = 0; i < _nodes.size(); ++i) {
            if (_nodes[i].widget == widget)
                return int(i);
        }
        Node node;
        node.widget = widget;
        const QSize hint = ConstraintLayout::intrinsicSize(widget);
        const int value = _vertical ? hint.height() : hint.width();
        // A widget without a hint reports -1, which counts as 0.
        node.intrinsic = value > 0 ? value : 0;
        _nodes.push_back(std::move(node));
        return int(_nodes.size() - 1);
    }

    void addRelation(const Relation &relation)
    {
        const int index = int(_relations.size());
        _relations.push_back(relation);
        // Listed with both children it names, so that news about either one queues it again.
        if (relation.a >= 0)
            _nodes[relation.a].relations.push_back(index);
        if (relation.b >= 0)
            _nodes[relation.b].relations.push_back(index);
    }

    void solve()
    {
        std::vector<int> order(_relations.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int(i);
        // The sort is stable: among equal priorities, the constraint that was added first is
        // applied first.
        std::stable_sort(order.begin(), order.end(),
            [this](int x, int y) { return _relations[x].priority > _relations[y].priority; });
        // A relation joins only when its priority level is reached. Without this mark, a changed
        // child would pull in its weaker relations too early, through changed().
        _inPlay.assign(_relations.size(), false);
        _queued.assign(_relations.size(), false);

        bool defaultsApplied = false;
        size_t i = 0;
        while (i < order.size()) {
            const LayoutPriority level = _relations[order[i]].priority;
            // Size hints come in just before the first level below LayoutPriorityDefaultLow.
            // Constraints at or above that level therefore override a child's hint, and weaker
            // ones find the size already taken.
            if (!defaultsApplied && level < LayoutPriorityDefaultLow) {
                applyDefaultSizes();
                defaultsApplied = true;
            }
            for (; i < order.size() && _relations[order[i]].priority == level; ++i) {
                _inPlay[order[i]] = true;
                enqueue(order[i]);
            }
            propagate();
        }
        // Reached when no constraint was weak enough to trigger the hints in the loop, or when
        // there were no constraints.
        if (!defaultsApplied)
            applyDefaultSizes();
        for (auto &node : _nodes) {
            if (!node.resolved)
                placeUnresolved(node);
        }
    }

    const std::vector<Node> &nodes() const { return _nodes; }

    // In fitting mode, the smallest extent that meets the relations to the container's far side.
    double fittingExtent() const
    {
        // Meant to run after solve(), when each child has its start and size.
        double needed = 0;
        for (const auto &r : _relations) {
            if (r.relation == LayoutRelation::LessThanOrEqual && r.b == kContainer)
                continue;
            const bool containerFirst = r.a == kContainer && r.b >= 0;
            const bool containerSecond = r.b == kContainer && r.a >= 0;
            if (!containerFirst && !containerSecond)
                continue;
            const Fact containerFact = containerFirst ? r.fa : r.fb;
            // The container's start is 0 at any extent, so a relation to it says nothing about the
            // extent.
            if (containerFact == Start || containerFact == Baseline)
                continue;
            double containerValue;
            if (containerFirst) {
                containerValue = r.m * value(r.b, r.fb).value_or(0) + r.c;
            } else {
                if (r.m == 0)
                    continue;
                // Solves a = m * container + c for the container. If a child's right, at 150,
                // equals the container's right minus 10, the container needs (150 + 10) / 1 = 160.
                // With m = 0 the container drops out of the relation, hence the test above.
                containerValue = (value(r.a, r.fa).value_or(0) - r.c) / r.m;
            }
            // The centre lies at half the extent, so a centre needed at 80 asks for 160.
            needed = std::max(needed, containerFact == Center ? containerValue * 2 : containerValue);
        }
        return std::ceil(needed);
    }

    double baselineOffset(const Node &node, double size) const
    {
        return ConstraintLayout::baselineOffset(node.widget, size);
    }

private:
    bool containerKnows(Fact fact) const
    {
        if (fact == Baseline)
            return false;
        // While fitting, relations to the far edge, centre or size find no value and stay
        // unapplied during solve(); fittingExtent() reads them afterwards.
        return !_fitting || fact == Start;
    }

    std::optional<double> value(int item, Fact fact) const
    {
        if (item == kContainer) {
            if (!containerKnows(fact))
                return std::nullopt;
            switch (fact) {
            case Start:
                return 0.0;
            case End:
            case Size:
                return _extent;
            case Center:
                return _extent / 2;
            default:
                return std::nullopt;
            }
        }
        if (item < 0)
            return std::nullopt;
        const Node &node = _nodes[item];
        // A settled child answers for facts no constraint ever set: start 10 and size 30 give end
        // 40 and centre 25.
        if (node.resolved) {
            switch (fact) {
            case Start:
                return node.start;
            case End:
                return node.start + node.size;
            case Center:
                return node.start + node.size / 2;
            case Size:
                return node.size;
            case Baseline:
                return node.start + baselineOffset(node, node.size);
            default:
                return std::nullopt;
            }
        }
        return node.facts[fact];
    }

    void enqueue(int relation)
    {
        // The second mark keeps a relation from standing in the queue twice.
        if (_inPlay[relation] && !_queued[relation]) {
            _queued[relation] = true;
            _queue.push_back(relation);
        }
    }

    void changed(int item)
    {
        for (int relation : _nodes[item].relations)
            enqueue(relation);
    }

    void setFact(int item, Fact fact, double v)
    {
        Node &node = _nodes[item];
        // The first value wins. Since levels arrive by falling priority, a later one is never
        // stronger.
        if (node.resolved || node.facts[fact])
            return;
        // std::clamp requires its low limit not to exceed the high one, so the inner max covers
        // contradictory bounds in favour of the lower: limits 50 and 30 turn 40 into 50.
        if (fact != Baseline)
            v = std::clamp(v, node.lo[fact], std::max(node.lo[fact], node.hi[fact]));
        node.facts[fact] = v;
        resolve(node);
        // Even a fact that does not settle the child can be passed on to a sibling.
        changed(item);
    }

    void bound(int item, Fact fact, bool lower, double v)
    {
        if (fact == Baseline)
            return; // baselines only align with one another
        Node &node = _nodes[item];
        if (node.resolved)
            return;
        // Bounds only tighten, and a bound that changes nothing queues nothing, so propagation can
        // come to rest. A bound does not move a fact set earlier; it acts on later facts and on
        // defaultSize().
        if (lower) {
            if (v > node.lo[fact]) {
                node.lo[fact] = v;
                changed(item);
            }
        } else if (v < node.hi[fact]) {
            node.hi[fact] = v;
            changed(item);
        }
    }

    void resolve(Node &node)
    {
        const auto &f = node.facts;
        double start;
        double size;
        // A baseline places the child only together with a size, because its offset depends on the
        // height. Baseline and top alone leave the child open until a size arrives.
        if (f[Size]) {
            size = *f[Size];
            if (f[Start])
                start = *f[Start];
            else if (f[End])
                start = *f[End] - size;
            else if (f[Center])
                start = *f[Center] - size / 2;
            else if (f[Baseline])
                start = *f[Baseline] - baselineOffset(node, size);
            else
                return;
        } else if (f[Start] && f[End]) {
            start = *f[Start];
            size = *f[End] - start;
        } else if (f[Start] && f[Center]) {
            start = *f[Start];
            size = 2 * (*f[Center] - start);
        } else if (f[End] && f[Center]) {
            // End 100 and centre 70 give size 2 * 30 = 60 and start 40.
            size = 2 * (*f[End] - *f[Center]);
            start = *f[End] - size;
        } else {
            return;
        }
        node.start = start;
        // An end before the start collapses the child to size 0 at its start.
        node.size = std::max(0.0, size);
        node.resolved = true;
    }

    void apply(const Relation &r)
    {
        if (r.b == kConstant) {
            // A constant for the container itself moves no child; the extent comes from the
            // caller.
            if (r.a < 0)
                return;
            if (r.relation == LayoutRelation::Equal)
                setFact(r.a, r.fa, r.c);
            else
                bound(r.a, r.fa, r.relation == LayoutRelation::GreaterThanOrEqual, r.c);
            return;
        }
        const auto a = value(r.a, r.fa);
        const auto b = value(r.b, r.fb);
        // An equality works from whichever side is known. With a = 2 * b + 10 and a = 110, b
        // becomes (110 - 10) / 2 = 50. When both sides are known already, there is nothing left to
        // set.
        if (r.relation == LayoutRelation::Equal) {
            if (b && !a && r.a >= 0)
                setFact(r.a, r.fa, r.m * *b + r.c);
            else if (a && !b && r.b >= 0 && r.m != 0)
                setFact(r.b, r.fb, (*a - r.c) / r.m);
            return;
        }
        // Inequalities bound the unplaced side by a side already known.
        const bool greater = r.relation == LayoutRelation::GreaterThanOrEqual;
        // Solving for b reverses the direction when m is positive and keeps it when m is negative.
        // a >= b + 10 with a = 30 gives b <= 20, while a >= -b + 100 with a = 30 gives b >= 70.
        if (b && r.a >= 0 && !_nodes[r.a].resolved)
            bound(r.a, r.fa, greater, r.m * *b + r.c);
        else if (a && r.b >= 0 && r.m != 0 && !_nodes[r.b].resolved)
            bound(r.b, r.fb, (r.m > 0) != greater, (*a - r.c) / r.m);
    }

    void propagate()
    {
        while (!_queue.empty()) {
            const int relation = _queue.front();
            _queue.pop_front();
            // Cleared before applying, so that the relation can be queued again by the very change
            // it causes.
            _queued[relation] = false;
            apply(_relations[relation]);
        }
    }

    // The size a child takes when constraints leave it open: its size hint, kept within the
    // bounds met so far given what is known of its position.
    double defaultSize(const Node &node) const
    {
        double lo = std::max(0.0, node.lo[Size]);
        double hi = node.hi[Size];
        const auto &f = node.facts;
        // Limits on the other edges become limits on the size once a position is known. With start
        // 20 and an end of at most 100, the size may reach 80, so a hint of 120 is cut to 80.
        if (f[Start]) {
            lo = std::max(lo, node.lo[End] - *f[Start]);
            hi = std::min(hi, node.hi[End] - *f[Start]);
            lo = std::max(lo, 2 * (node.lo[Center] - *f[Start]));
            hi = std::min(hi, 2 * (node.hi[Center] - *f[Start]));
        } else if (f[End]) {
            lo = std::max(lo, *f[End] - node.hi[Start]);
            hi = std::min(hi, *f[End] - node.lo[Start]);
        } else if (f[Center]) {
            // The child grows evenly around its centre: centre 50 and a start of at least 10 allow
            // 2 * 40 = 80.
            hi = std::min(hi, 2 * (*f[Center] - node.lo[Start]));
            hi = std::min(hi, 2 * (node.hi[End] - *f[Center]));
        }
        double size = node.intrinsic;
        // The lower limit is applied after the upper and so prevails when the two contradict.
        if (size > hi)
            size = hi;
        if (size < lo)
            size = lo;
        return std::max(0.0, size);
    }

    void applyDefaultSizes()
    {
        // Children with a known position go first: a size settles them, and what follows from that
        // may size or place a sibling before its own hint is used.
        for (size_t i = 0; i < _nodes.size(); ++i) {
            Node &node = _nodes[i];
            if (node.resolved || node.facts[Size])
                continue;
            const bool placed = node.facts[Start] || node.facts[End] || node.facts[Center] || node.facts[Baseline];
            if (!placed)
                continue; // its size may follow from a sibling; see placeUnresolved()
            setFact(int(i), Size, defaultSize(node));
            // Run after each child, not once at the end, so the next one in the loop already sees
            // the consequences.
            propagate();
        }
        // Children that nothing placed yet: size them now, so siblings bound to them can follow.
        for (size_t i = 0; i < _nodes.size(); ++i) {
            Node &node = _nodes[i];
            if (node.resolved || node.facts[Size])
                continue;
            setFact(int(i), Size, defaultSize(node));
            propagate();
        }
    }

    void placeUnresolved(Node &node)
    {
        // applyDefaultSizes() has given each open child a size, so one that arrives here lacks
        // only a position. It goes to its lowest allowed start, or else against its highest
        // allowed end, or else to 0: an end of at most 200 with size 50 gives start 150.
        const double size = node.facts[Size].value_or(defaultSize(node));
        double start = 0;
        if (std::isfinite(node.lo[Start]))
            start = node.lo[Start];
        else if (std::isfinite(node.hi[End]))
            start = node.hi[End] - size;
        node.start = start;
        node.size = size;
        node.resolved = true;
    }

    bool _vertical;
    double _extent;
    bool _fitting;
    std::vector<Node> _nodes;
    std::vector<Relation> _relations;
    std::vector<bool> _inPlay;
    std::vector<bool> _queued;
    std::deque<int> _queue;
};

// Splits the layout's active constraints by axis into the two solvers. Constraints of widgets
// that are gone, or that relate widgets other than the container and its children, are left out.
void loadSolvers(const QWidget *container, const LayoutConstraintList &constraints, AxisSolver &horizontal,
    AxisSolver &vertical)
{
    // Gives a child's index, a marker for the container or for no item, or nothing for a widget
    // this layout does not place. A child that is a window of its own is among the latter, since
    // its geometry is not relative to the container.
    auto itemIndex = [container](AxisSolver &solver, QWidget *item) -> std::optional<int> {
        if (!item)
            return kConstant;
        if (item == container)
            return kContainer;
        if (item->parentWidget() != container || item->isWindow())
            return std::nullopt;
        return solver.nodeIndex(item);
    };
    for (const auto &constraint : constraints) {
        if (!constraint->isActive() || !constraint->firstItem())
            continue;
        const auto fa = factOf(constraint->firstAttribute());
        if (!fa)
            continue;
        const bool horizontalAxis = isHorizontal(constraint->firstAttribute());
        std::optional<Fact> fb;
        if (constraint->secondItem()) {
            fb = factOf(constraint->secondAttribute());
            // The axes are solved apart, so a relation that ties a width to a height cannot be
            // expressed and is dropped.
            if (!fb || isHorizontal(constraint->secondAttribute()) != horizontalAxis)
                continue;
        }
        AxisSolver &solver = horizontalAxis ? horizontal : vertical;
        const auto a = itemIndex(solver, constraint->firstItem());
        const auto b = itemIndex(solver, constraint->secondItem());
        if (!a || !b || *a == kConstant)
            continue;
        // Size merely fills the field when there is no second item; apply() handles constants
        // before it reads fb.
        solver.addRelation({*a, *fa, *b, fb.value_or(Size), constraint->multiplier(), constraint->constant(),
            constraint->relation(), constraint->priority()});
    }
}

} // namespace ConstraintLayoutDetail

using namespace ConstraintLayoutDetail;

ConstraintLayout::ConstraintLayout(QWidget *parent)
    : QLayout(parent)
{
    // The platform's views have no margins of their own: insets are the constraints' constants.
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

// Walks a copy, because a constraint that leaves through removeConstraint() while being
// deactivated would change the list under the loop.
ConstraintLayout::~ConstraintLayout()
{
    // The constraints go with the layout; those still held elsewhere are no longer active.
    for (const auto &constraint : LayoutConstraintList(_constraints))
        constraint->setActive(false);
}

ConstraintLayout *ConstraintLayout::forWidget(QWidget *widget)
{
    if (!widget)
        return nullptr;
    // Constructing the layout with the widget as parent installs it there, and the widget owns it
    // from then on.
    if (!widget->layout())
        return new ConstraintLayout(widget);
    // A widget that already has a layout of another kind yields nullptr, so callers have to test
    // the result.
    return qobject_cast<ConstraintLayout *>(widget->layout());
}

void ConstraintLayout::addConstraint(const LayoutConstraintRef &constraint)
{
    if (!constraint)
        return;
    // The same constraint added twice keeps one entry, so one removal takes it out.
    if (std::find(_constraints.begin(), _constraints.end(), constraint) == _constraints.end())
        _constraints.push_back(constraint);
    invalidate();
}

void ConstraintLayout::removeConstraint(const LayoutConstraint *constraint)
{
    auto it = std::find_if(_constraints.begin(), _constraints.end(),
        [constraint](const LayoutConstraintRef &c) { return c.get() == constraint; });
    if (it == _constraints.end())
        return;
    // Keeps the constraint alive while it leaves, since this may hold its last reference.
    LayoutConstraintRef keep = *it;
    _constraints.erase(it);
    invalidate();
}

std::vector<std::pair<QWidget *, QRect>> ConstraintLayout::solve(const QRect &rect) const
{
    AxisSolver horizontal(false, rect.width(), false);
    AxisSolver vertical(true, rect.height(), false);
    loadSolvers(parentWidget(), _constraints, horizontal, vertical);
    // Baselines depend on heights, so the vertical axis needs its widths first only through
    // size hints; both axes are solved on their own.
    horizontal.solve();
    vertical.solve();

    std::vector<std::pair<QWidget *, QRect>> frames;
    // A child constrained on one axis only keeps position 0 and its intrinsic size on the other.
    // The returned reference holds until the next call, which may grow the vector and move its
    // entries.
    auto frameOf = [&frames](QWidget *widget) -> QRect & {
        for (auto &entry : frames) {
            if (entry.first == widget)
                return entry.second;
        }
        frames.emplace_back(widget, QRect(QPoint(0, 0), ConstraintLayout::intrinsicSize(widget).expandedTo(QSize(0, 0))));
        return frames.back().second;
    };
    for (const auto &node : horizontal.nodes()) {
        QRect &frame = frameOf(node.widget);
        // setLeft() leaves the right edge in place and thereby changes the width, so setWidth()
        // has to follow. The same goes for top and height below.
        frame.setLeft(rect.x() + int(std::lround(node.start)));
        frame.setWidth(int(std::lround(node.size)));
    }
    for (const auto &node : vertical.nodes()) {
        QRect &frame = frameOf(node.widget);
        frame.setTop(rect.y() + int(std::lround(node.start)));
        frame.setHeight(int(std::lround(node.size)));
    }
    return frames;
}

void ConstraintLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    // Only children that a constraint brought into a solver are moved; others keep their geometry.
    for (const auto &[widget, frame] : solve(rect))
        widget->setGeometry(frame);
}

QSize ConstraintLayout::sizeHint() const
{
    // The extent of 0 is never read, because fitting mode lets the container answer for its start
    // alone.
    AxisSolver horizontal(false, 0, true);
    AxisSolver vertical(true, 0, true);
    loadSolvers(parentWidget(), _constraints, horizontal, vertical);
    horizontal.solve();
    vertical.solve();
    return QSize(int(horizontal.fittingExtent()), int(vertical.fittingExtent()));
}

QSize ConstraintLayout::minimumSize() const
{
    // The layout sets no lower limit, so the container can be made smaller than its constraints
    // ask for.
    return QSize(0, 0);
}

void ConstraintLayout::addItem(QLayoutItem *item)
{
    // Widgets come in through constraints; an item handed in is not placed, and goes.
    delete item;
}

QLayoutItem *ConstraintLayout::itemAt(int) const
{
    return nullptr;
}

QLayoutItem *ConstraintLayout::takeAt(int)
{
    return nullptr;
}

// Code that walks the layout's items finds none; which children are placed follows from the
// constraints alone.
int ConstraintLayout::count() const
{
    return 0;
}

QSize ConstraintLayout::intrinsicSize(const QWidget *widget)
{
    // A widget can replace its size hint by setting this property, without a subclass.
    const QVariant own = widget->property("intrinsicContentSize");
    if (own.isValid())
        return own.toSize();
    return widget->sizeHint();
}

double ConstraintLayout::baselineOffset(const QWidget *widget, double height)
{
    // A value set on the widget is used as it stands, whatever the height.
    const QVariant own = widget->property("baselineOffset");
    if (own.isValid())
        return own.toDouble();
    const QFontMetricsF metrics(widget->font());
    const QMargins margins = widget->contentsMargins();
    const double inner = height - margins.top() - margins.bottom();
    // Widgets other than labels are taken to centre their text vertically.
    Qt::Alignment alignment = Qt::AlignVCenter;
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        alignment = label->alignment() & Qt::AlignVertical_Mask;
    // For height 30, no margins, font height 16 and ascent 12, centred text has its baseline at 7
    // + 12 = 19, top-aligned text at 12 and bottom-aligned text at 14 + 12 = 26.
    double top = margins.top();
    if (alignment & Qt::AlignBottom)
        top += inner - metrics.height();
    else if (!(alignment & Qt::AlignTop))
        top += (inner - metrics.height()) / 2;
    return top + metrics.ascent();
}

} // namespace platform
