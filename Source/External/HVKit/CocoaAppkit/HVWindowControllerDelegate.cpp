/*
 * Gives both closing notices empty bodies, so a delegate overrides only what it needs.
 */
#include "HVWindowControllerDelegate.h"

void HVWindowControllerDelegate::windowControllerWillClose(HVWindowController *)
{
}

void HVWindowControllerDelegate::windowControllerDidClose(HVWindowController *)
{
}
