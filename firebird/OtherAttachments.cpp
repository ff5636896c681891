/*
 * Lists the other user connections to the database from the server's monitoring table, leaving out
 * the current one and system ones, and turns such an entry into a Portuguese phrase for the
 * operator.
 */
#include "firebird/OtherAttachments.h"

#include "IB_Internal.h"

namespace tarvo {

using namespace tarvo::firebird;

std::vector<TIB_Attachment> OtherAttachments(TIB_Connection& connection, TIB_Transaction& transaction) {
  FbStatement q;
  isc_tr_handle* tr = Access::Of(transaction).Ensure();
  q.Prepare(Access::Of(connection).Handle(), tr,
            "SELECT TRIM(MON$USER), TRIM(MON$REMOTE_ADDRESS), TRIM(MON$REMOTE_PROCESS), MON$REMOTE_PID "
            "FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0 "
            "ORDER BY MON$ATTACHMENT_ID");
  q.Execute(tr, false);
  // Makes a string of its own, since the next Fetch overwrites the buffer TextOf points into. NULL
  // becomes an empty string, which AttachmentText treats as a missing program or address.
  const auto text = [&](int i) {
    const XSQLVAR& v = q.Out().Var(i);
    return *v.sqlind < 0 ? std::string() : Latin1ToUtf8(TextOf(v));
  };
  std::vector<TIB_Attachment> others;
  while (q.Fetch()) {
    TIB_Attachment& a = others.emplace_back();
    a.user = text(0);
    a.address = text(1);
    a.process = text(2);
    const XSQLVAR& pid = q.Out().Var(3);
    // A NULL or a type other than SQL_LONG leaves pid as the new entry had it.
    if (*pid.sqlind >= 0 && (pid.sqltype & ~1) == SQL_LONG) a.pid = *reinterpret_cast<const ISC_LONG*>(pid.sqldata);
  }
  q.CloseCursor();
  return others;
}

std::string AttachmentText(const TIB_Attachment& attachment) {
  std::string program = attachment.process;
  // Accepts both separators: "C:\Apps\stock.exe" and "/opt/apps/stock.exe" both give "stock.exe".
  if (const std::size_t slash = program.find_last_of("/\\"); slash != std::string::npos) program.erase(0, slash + 1);
  if (program.empty()) program = "um programa do usuário " + attachment.user;
  // The address of a TCP client comes with its port on some servers ("192.168.0.12/51234").
  std::string address = attachment.address;
  if (const std::size_t slash = address.find('/'); slash != std::string::npos) address.erase(slash);
  return program + (address.empty() ? " neste computador (acesso local)" : " em " + address);
}

}  // namespace tarvo
