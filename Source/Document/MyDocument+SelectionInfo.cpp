// The developer's report on the document's selection (selectionInfo:).

#include "MyDocument.h"

QString MyDocument::selectionInfoText() const
{
    return QString();
}
