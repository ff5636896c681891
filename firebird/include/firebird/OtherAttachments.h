#pragma once
// Who else is attached to the database: the other attachments the monitoring tables show, the
// server's own (its garbage collector, its cache writer) left out.
#include <cstdint>
#include <string>
#include <vector>

#include "firebird/IB_Components.h"

struct TIB_Attachment {
  std::string user;     // the user it attached as
  std::string address;  // its machine's address ("192.168.0.12"); empty for direct local access
  std::string process;  // the program's file, as its client reported it; may be empty
  std::int64_t pid = 0;
};

// Read in `transaction`, on `connection`; its own attachment is left out.
namespace tarvo {

std::vector<TIB_Attachment> OtherAttachments(TIB_Connection& connection, TIB_Transaction& transaction);

// "VALDRIM.EXE em 192.168.0.12": the program's file name without its folder, and where it runs.
std::string AttachmentText(const TIB_Attachment& attachment);

}  // namespace tarvo
