// A second instance in the test server, standing for the user's own open window: with
// REPORTS_TEST_OTHER_INSTANCE=<folder> set, the server keeps a second application with a
// small workbook of its own open (its selection is A1), and serves the global object from
// it, as COM may serve it from the instance that started first. Each global object so
// served is logged as one line in <folder>\served.log. When the server ends, it shows
// that application, which writes its workbook into the folder (user-server.xlsx): a test
// reads there that nothing of the report reached it.
#ifndef COM_SERVER_OTHER_INSTANCE_H_
#define COM_SERVER_OTHER_INSTANCE_H_

#include "automation/object.h"

namespace com_server {

// The second application, started on the first call; nullptr when the switch is off.
automation::ObjectPtr OtherInstance();

// Logs that a global object was served from it.
void NoteGlobalServed();

// Shows the second application, if one was started; failures are logged.
void EndOtherInstance();

}  // namespace com_server

#endif  // COM_SERVER_OTHER_INSTANCE_H_
