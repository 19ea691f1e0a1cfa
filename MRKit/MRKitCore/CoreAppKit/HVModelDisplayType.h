#pragma once

#include <QtGlobal>

// The kinds of displayed model values: the rows of a label grid and the model display items
// share them. The numbers are stored in layout files; 5, 7, 15 and 23 are unused.
enum HVModelDisplayType : qint32 {
    HVModelDisplayInvalidType = 0,
    HVModelDisplayGroupHeaderType = 1,
    HVModelDisplaySectionHeaderType = 2,
    HVModelDisplayLabelType = 3,
    HVModelDisplayTextFieldType = 4,
    HVModelDisplayEnumerationType = 6,
    HVModelDisplayFormattedValueType = 8,
    HVModelDisplayTitleType = 9,
    HVModelDisplayDescriptionType = 10,
    HVModelDisplayStatusType = 11,
    HVModelDisplaySpacerType = 12,
    HVModelDisplayTextViewType = 13,
    HVModelDisplayCheckBoxType = 16,
    HVModelDisplayRatingType = 17,
    HVModelDisplayPopupMenuType = 18,
    HVModelDisplayRadioMenuType = 19,
    HVModelDisplayRelationshipType = 20,
    HVModelDisplayComboBoxType = 21,
    HVModelDisplayTableViewType = 22,
    HVModelDisplayOnOffSwitchType = 24,
};
