/*
 * Card view controllers retain their card for their lifetime and clear its view representation on
 * destruction. owner reaches the card window controller through the loaded view once that view
 * sits in a parent widget. A registry maps card classes to makers, and make takes the maker of the
 * nearest class in the card's parent chain. Without one it falls back to a placeholder showing the
 * card's title.
 */
#include "CardViewController.h"

#include "model/Card.h"
#include "windows/cardwindow/GenericCardWindowController.h"

#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

TCardContentViewController::TCardContentViewController(TCard* card, QObject* parent)
    : NSViewController(parent), m_card(card) {
    // Balanced by Release in the destructor; a null card is allowed.
    if (m_card) m_card->Retain();
}

TCardContentViewController::~TCardContentViewController() {
    if (!m_card) return;
    // Cleared only while it still points here, so a representation set by a newer controller
    // survives.
    if (m_card->GetViewRepresentation() == this) m_card->SetViewRepresentation(nullptr);
    m_card->Release();
}

TCardControllerProtocol* TCardContentViewController::owner() const {
    auto* self = const_cast<TCardContentViewController*>(this);
    // There is no owner without a loaded view, or while the view has no parent widget.
    if (!self->isViewLoaded()) return nullptr;
    QWidget* view = self->view();
    if (!view->parentWidget()) return nullptr;
    return TGenericCardWindowController::controllerOfWidget(view);
}

void TCardContentViewController::setUINeedsDisplay() {
    if (TCardControllerProtocol* controller = owner()) controller->setUINeedsDisplay();
}

QWidget* TPlaceholderCardViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    auto* label = new QLabel(card() ? card()->GetTitle() : QString(), view);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return view;
}

namespace CardViewControllers {
namespace {
QHash<const TObjectClassInfo*, Maker>& makers() {
    static QHash<const TObjectClassInfo*, Maker> registry;
    return registry;
}
} // namespace

void registerMaker(const TObjectClassInfo* cardClass, Maker maker) {
    // A second maker for the same class replaces the first.
    makers().insert(cardClass, std::move(maker));
}

void unregisterMaker(const TObjectClassInfo* cardClass) {
    makers().remove(cardClass);
}

TCardContentViewController* make(TCard* card) {
    // The card's own class is tried first, then each parent. A subclass without a maker uses its
    // parent's, and a null card goes straight to the placeholder.
    for (TObjectClass cls = card ? card->GetClass() : nullptr; cls; cls = cls->parent) {
        const auto found = makers().constFind(cls);
        if (found != makers().constEnd()) return (*found)(card);
    }
    return new TPlaceholderCardViewController(card);
}
} // namespace CardViewControllers
