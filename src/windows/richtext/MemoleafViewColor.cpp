/*
 * Passes a chosen colour to the card's window controller as its background, doing nothing for
 * other owners.
 */
#include "MemoleafViewController.h"

#include "windows/cardwindow/CardWindow.h"
#include "windows/cardwindow/CardWindowController.h"

void TMemoleafViewController::forwardBackgroundColor(TCardControllerProtocol* owner, const QColor& colour) {
    if (auto* controller = dynamic_cast<TCardWindowController*>(owner))
        controller->changeBackgroundColor(QVariant::fromValue(colour));
}
