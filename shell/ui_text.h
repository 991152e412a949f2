// Operator-visible texts by string id, through the language in use.
#pragma once

#include <QString>

namespace tessaly::i18n {
class CLanguageManager;
}

namespace tessaly::shell {

// The language manager that answers from now on (the application object's); null: English.
// Set on the GUI thread before any other thread asks for a text.
void SetUiLanguage(const i18n::CLanguageManager* manager);

QString UiText(int id);
// A text with an id and its English original, for texts whose id a module may lack or that have
// no id (0).
QString UiText(int id, const char* english);

}  // namespace tessaly::shell
