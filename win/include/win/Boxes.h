#pragma once
// The modal boxes of the import window: the message box with its expandable details (a task
// dialog of the common controls, version 6) and the masked password box. Both are owned by
// the window, which they disable while they show, and carry the application title as caption.
#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tarvo {

// The texts of the details' expander, folded and unfolded.
inline constexpr const wchar_t* kShowDetailsText = L"Mostrar detalhes";
inline constexpr const wchar_t* kHideDetailsText = L"Ocultar detalhes";

// The controls of the password box, by their IDs; its buttons are IDOK and IDCANCEL.
inline constexpr int kPasswordLabelId = 201;
inline constexpr int kPasswordEditId = 202;
inline constexpr const wchar_t* kPasswordLabelText = L"Senha do banco de dados:";

// Shows `text` (UTF-8, as it is: no markup, no mnemonics) with one OK button, the error icon
// when `error`, no icon otherwise; `details`, when not empty, folded under "Mostrar detalhes".
// Returns when the operator closes the box. Without the task dialog (the common controls of
// version 5), a message box shows the details below the text.
void ShowBox(HWND owner, const std::wstring& caption, const std::string& text, const std::string& details, bool error);

// The ID of the first choice's button of a choice box (the others follow it); its "Cancelar" is
// IDCANCEL.
inline constexpr int kFirstChoiceId = 1000;

// Asks the operator to choose: `text` with `details` folded as ShowBox folds them, one button per
// choice and `cancel` last. The index of the choice; nullopt for `cancel`, for the box closed
// without an answer and where there is no task dialog to show.
std::optional<std::size_t> AskChoiceBox(HWND owner, const std::wstring& caption, const std::string& text,
                                        const std::string& details, const std::vector<std::string>& choices,
                                        const std::string& cancel);

// Asks for the database password, masked as it is typed; nullopt when the operator cancels.
// Nothing of it stays in the box.
std::optional<std::string> AskPasswordBox(HWND owner, const std::wstring& caption);

}  // namespace tarvo
