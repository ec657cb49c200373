/*
 * Produces a text command carrying the element's name unchanged, and matches only the empty word,
 * so it consumes no input.
 */
#include "elements/dlganimatedspeech.h"

namespace ZE {
namespace Dialog {

DlgAnimatedSpeech::~DlgAnimatedSpeech() = default;

OutputCommand DlgAnimatedSpeech::instantiate() { return OutputCommand(OutputType::Text, name_); }

bool DlgAnimatedSpeech::isType(int code) const { return code == ElementType::AnimatedSpeech; }

bool DlgAnimatedSpeech::match(const QString& word) { return word.isEmpty(); }

}  // namespace Dialog
}  // namespace ZE
