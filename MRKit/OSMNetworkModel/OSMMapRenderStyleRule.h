#pragma once

#include "OSMMapConcreteStyle.h"
#include "OSMNetworkTypes.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class OSMMapRenderStyleRule;
using OSMMapRenderStyleRulePtr = std::shared_ptr<OSMMapRenderStyleRule>;

// One rule of the road style sheet: it matches a way when the way's tag of its key has one of its
// values (a rule without key matches every way) and the zoom level is at least its own (a rule
// without zoom level matches at every level). A matching rule contributes its style and then
// the styles of its matching sub-rules, later ones over earlier ones. A rule with a source
// identifier contributes the style and sub-rules of the root's rule of that identifier instead
// of its own, so that a refining tag (a track's grade, a surface's smoothness) can borrow the
// look of a whole family of ways.
class OSMMapRenderStyleRule : public std::enable_shared_from_this<OSMMapRenderStyleRule>
{
public:
    OSMMapRenderStyleRule() = default;

    const std::vector<OSMMapRenderStyleRulePtr> &subRules() const { return _subRules; }
    // Makes this rule the parent of each.
    void setSubRules(std::vector<OSMMapRenderStyleRulePtr> subRules);
    OSMMapRenderStyleRulePtr parentRule() const { return _parentRule.lock(); }
    void setParentRule(const OSMMapRenderStyleRulePtr &parentRule) { _parentRule = parentRule; }
    // Null strings stand for none.
    const QString &identifier() const { return _identifier; }
    void setIdentifier(const QString &identifier) { _identifier = identifier; }
    const QString &key() const { return _key; }
    void setKey(const QString &key) { _key = key; }
    const QStringList &values() const { return _values; }
    void setValues(const QStringList &values) { _values = values; }
    std::optional<std::uint64_t> zoomLevel() const { return _zoomLevel; }
    void setZoomLevel(std::optional<std::uint64_t> zoomLevel) { _zoomLevel = zoomLevel; }
    const OSMMapConcreteStylePtr &style() const { return _style; }
    void setStyle(OSMMapConcreteStylePtr style) { _style = std::move(style); }
    const QString &sourceIdentifier() const { return _sourceIdentifier; }
    void setSourceIdentifier(const QString &sourceIdentifier) { _sourceIdentifier = sourceIdentifier; }

    // The top of the parent chain (the rule itself when it has no parent).
    OSMMapRenderStyleRulePtr rootRule();
    // The rule itself, or with a source identifier the root's rule of that identifier (null when
    // there is none).
    OSMMapRenderStyleRulePtr resolvedRule();
    // The rule itself when its identifier is equal, else its first direct sub-rule with that
    // identifier; only one level is searched.
    OSMMapRenderStyleRulePtr ruleWithIdentifier(const QString &identifier);

    // Whether the rule matches; on a match its key is taken out of the remaining tags.
    bool matchesTags(const OSMTags &tags, std::uint64_t zoomLevel, OSMTags *remainingTags) const;
    // The style of everything that matches in this rule and below it, or null when nothing
    // contributed a style.
    OSMMapStylePtr resolvedStyleForTags(const OSMTags &tags, std::uint64_t zoomLevel, OSMTags *remainingTags);

private:
    std::vector<OSMMapRenderStyleRulePtr> _subRules;
    std::weak_ptr<OSMMapRenderStyleRule> _parentRule;
    QString _identifier;
    QString _key;
    QStringList _values;
    std::optional<std::uint64_t> _zoomLevel;
    OSMMapConcreteStylePtr _style;
    QString _sourceIdentifier;
};

// A rule with these five fields.
OSMMapRenderStyleRulePtr StyleRuleCreate(const QString &identifier, const QString &key, const QStringList &values,
                                         OSMMapConcreteStylePtr style, std::vector<OSMMapRenderStyleRulePtr> subRules);
