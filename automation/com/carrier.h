// The COM carrier's start and end (Windows only): COM initialized once,
// apartment-threaded (the programs have one thread); the automation layer's classes
// "Excel.Application" and the global object's class id answered by COM; at the end every
// reference released and COM uninitialized.
#ifndef AUTOMATION_COM_CARRIER_H_
#define AUTOMATION_COM_CARRIER_H_

#include <string>

namespace automation::com {

// Initializes COM for this thread; false with `error` set when it cannot.
bool InitializeCom(std::string* error);

// Whether a class is registered under `prog_id`.
bool IsRegistered(const std::string& prog_id);

// Registers `prog_id` (created with CoCreateInstance, local or in-process server, asked
// for IDispatch) and `global_class_id`, the class of the application's global object
// (asked for IDispatch too, and bound to the instance `prog_id` started: see
// global_binding.h), with the automation layer.
void InstallComClasses(const std::string& prog_id, const std::string& global_class_id);

// Releases every COM reference still held and uninitializes COM.
void ShutdownCom();

}  // namespace automation::com

#endif  // AUTOMATION_COM_CARRIER_H_
