#pragma once
// The prompts shown as real dialogs: message boxes, questions, input boxes and
// file dialogs. Installed by the programs at start-up.

#include <memory>

class QMessageBox;
struct Prompt;

void InstallWidgetPrompts();

// The message box of a message or question (not yet shown): the icon of its
// kind, Yes and No for a question with the default the prompt asks for, and
// wide enough to show its caption whole.
std::unique_ptr<QMessageBox> MakeMessageBox(const Prompt& prompt);
