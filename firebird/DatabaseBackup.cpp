#include "firebird/DatabaseBackup.h"

#include "IB_Internal.h"

namespace tarvo {

using tarvo::firebird::CheckStatus;
using tarvo::firebird::Client;
using tarvo::firebird::Wipe;

namespace {

// A parameter of the start block: a two-byte length, low byte first.
void AddLongText(std::string& spb, char item, const std::string& value, const char* what) {
  if (value.size() > 65535) throw TargetError(std::string(what) + " is too long");
  spb += item;
  spb += static_cast<char>(value.size() & 0xFF);
  spb += static_cast<char>((value.size() >> 8) & 0xFF);
  spb += value;
}

// The attachment to the services manager; detached when it goes.
class ServiceHandle {
 public:
  ServiceHandle(const std::string& name, std::string& spb) {
    ISC_STATUS_ARRAY status{};
    Client().service_attach(status, static_cast<unsigned short>(name.size()), name.c_str(), &handle_,
                            static_cast<unsigned short>(spb.size()), spb.data());
    Wipe(spb);  // it holds the password
    CheckStatus(status);
  }
  ~ServiceHandle() {
    ISC_STATUS_ARRAY status{};
    if (handle_) Client().service_detach(status, &handle_);
  }
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  isc_svc_handle* Get() { return &handle_; }

 private:
  isc_svc_handle handle_ = 0;
};

}  // namespace

DatabaseBackup::DatabaseBackup(const TIB_Connection& connection) : connection_(connection) {}

void DatabaseBackup::Run(const std::string& backupFile, const std::function<void(const std::string&)>& onLine) const {
  const std::string& server = connection_.Server();
  const std::string name = server.empty() ? "service_mgr" : server + ":service_mgr";

  std::string attach = tarvo::firebird::ServiceAttachBlock(connection_);
  ServiceHandle service(name, attach);

  std::string start(1, static_cast<char>(isc_action_svc_backup));
  AddLongText(start, isc_spb_dbname, connection_.DatabaseName(), "The database name");
  AddLongText(start, isc_spb_bkp_file, backupFile, "The backup file name");
  // The output is read line by line; it also tells how far the server got when it fails.
  start += static_cast<char>(isc_spb_verbose);
  ISC_STATUS_ARRAY status{};
  Client().service_start(status, service.Get(), nullptr, static_cast<unsigned short>(start.size()), start.data());
  CheckStatus(status);

  // Each query waits for the next line of output; an empty line means the server is done. A
  // failed backup comes back as the failed status of a query.
  const char request[] = {isc_info_svc_line};
  char buffer[2048];
  for (;;) {
    Client().service_query(status, service.Get(), nullptr, 0, nullptr, static_cast<unsigned short>(sizeof request),
                           request, static_cast<unsigned short>(sizeof buffer), buffer);
    CheckStatus(status);
    const char* p = buffer;
    if (*p != isc_info_svc_line) break;
    const auto length = static_cast<unsigned short>(Client().vax_integer(p + 1, 2));
    if (length == 0) break;
    if (static_cast<std::size_t>(length) + 3 > sizeof buffer) break;
    if (onLine) onLine(std::string(p + 3, length));
  }
}

}  // namespace tarvo
