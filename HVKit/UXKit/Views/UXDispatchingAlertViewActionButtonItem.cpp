/*
 * Makes an empty, shared button item whose caller then sets title and block.
 */
#include "UXDispatchingAlertViewActionButtonItem.h"

std::shared_ptr<UXDispatchingAlertViewActionButtonItem> UXDispatchingAlertViewActionButtonItem::actionButtonItem()
{
    return std::make_shared<UXDispatchingAlertViewActionButtonItem>();
}
