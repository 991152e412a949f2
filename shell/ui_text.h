// Operator-visible texts by string id, through the language in use.
#pragma once

#include <QString>

namespace tessaly::shell {

QString UiText(int id);
// A text with an id and its English original, for texts whose id a module may lack or that have
// no id (0).
QString UiText(int id, const char* english);

}  // namespace tessaly::shell
