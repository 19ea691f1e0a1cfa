/*
 * Resolves a way's tags to a style by walking a tree of rules downwards. A rule tests its tag and
 * zoom level, is swapped for the rule it borrows from if it has a source identifier, and then has
 * its matching sub-rules' styles laid over its own in order. Borrowing climbs the parent links, so
 * setSubRules must have linked the tree before a style is resolved.
 */
#include "OSMMapRenderStyleRule.h"

#include "OSMMapCompoundStyle.h"

void OSMMapRenderStyleRule::setSubRules(std::vector<OSMMapRenderStyleRulePtr> subRules)
{
    _subRules = std::move(subRules);
    // shared_from_this needs a shared_ptr that already owns this rule, so a constructor could not
    // do this step.
    const OSMMapRenderStyleRulePtr self = shared_from_this();
    for (const OSMMapRenderStyleRulePtr &rule : _subRules) {
        if (rule)
            rule->setParentRule(self);
    }
}

OSMMapRenderStyleRulePtr OSMMapRenderStyleRule::rootRule()
{
    OSMMapRenderStyleRulePtr rule = shared_from_this();
    while (OSMMapRenderStyleRulePtr parent = rule->parentRule())
        rule = std::move(parent);
    return rule;
}

OSMMapRenderStyleRulePtr OSMMapRenderStyleRule::resolvedRule()
{
    if (_sourceIdentifier.isNull())
        return shared_from_this();
    return rootRule()->ruleWithIdentifier(_sourceIdentifier);
}

OSMMapRenderStyleRulePtr OSMMapRenderStyleRule::ruleWithIdentifier(const QString &identifier)
{
    if (!_identifier.isNull() && _identifier == identifier)
        return shared_from_this();
    for (const OSMMapRenderStyleRulePtr &rule : _subRules) {
        if (rule && !rule->identifier().isNull() && rule->identifier() == identifier)
            return rule;
    }
    return nullptr;
}

bool OSMMapRenderStyleRule::matchesTags(const OSMTags &tags, std::uint64_t zoomLevel, OSMTags *remainingTags) const
{
    if (!_key.isNull()) {
        const auto it = tags.constFind(_key);
        if (it == tags.cend() || !_values.contains(it.value()))
            return false;
    }
    if (_zoomLevel && zoomLevel < *_zoomLevel)
        return false;
    // Removal waits until both tests have passed, so a rule turned down for its zoom level leaves
    // the tags as they were.
    if (!_key.isNull() && remainingTags)
        remainingTags->remove(_key);
    return true;
}

OSMMapStylePtr OSMMapRenderStyleRule::resolvedStyleForTags(const OSMTags &tags, std::uint64_t zoomLevel,
                                                           OSMTags *remainingTags)
{
    if (!matchesTags(tags, zoomLevel, remainingTags))
        return nullptr;
    // Only the borrowing rule's key and zoom level are tested, not those of the rule it borrows
    // from.
    const OSMMapRenderStyleRulePtr rule = resolvedRule();
    if (!rule)
        return nullptr;
    OSMMapStylePtr style = rule->style();
    for (const OSMMapRenderStyleRulePtr &subRule : rule->subRules()) {
        if (!subRule)
            continue;
        // Sub-rules test the full tags, not the remaining ones, so one tag can match several
        // rules.
        if (OSMMapStylePtr answer = subRule->resolvedStyleForTags(tags, zoomLevel, remainingTags))
            style = std::make_shared<OSMMapCompoundStyle>(std::move(answer), std::move(style));
    }
    return style;
}

OSMMapRenderStyleRulePtr StyleRuleCreate(const QString &identifier, const QString &key, const QStringList &values,
                                         OSMMapConcreteStylePtr style, std::vector<OSMMapRenderStyleRulePtr> subRules)
{
    auto rule = std::make_shared<OSMMapRenderStyleRule>();
    rule->setIdentifier(identifier);
    rule->setKey(key);
    rule->setValues(values);
    rule->setStyle(std::move(style));
    rule->setSubRules(std::move(subRules));
    return rule;
}
