#include "platform/ThreadPriority.h"

#include <dbus/dbus.h>

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tarnwick::platform
{
namespace
{
pid_t currentThreadId()
{
    return (pid_t)::syscall (SYS_gettid);
}

/** Asks RealtimeKit to set the thread's nice level; false when there is no
    system bus, no service, or it says no. */
bool askRealtimeKit (pid_t thread, int niceLevel)
{
    DBusError error;
    dbus_error_init (&error);

    // A private connection of our own, closed again: the shared one would stay
    // open for the rest of the run, and closing it is not allowed.
    auto* bus = dbus_bus_get_private (DBUS_BUS_SYSTEM, &error);
    if (bus == nullptr)
    {
        dbus_error_free (&error);
        return false;
    }
    dbus_connection_set_exit_on_disconnect (bus, false);

    bool granted = false;
    if (auto* call =
            dbus_message_new_method_call ("org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
                                          "org.freedesktop.RealtimeKit1", "MakeThreadHighPriority"))
    {
        dbus_uint64_t threadArgument = (dbus_uint64_t)thread;
        dbus_int32_t levelArgument = niceLevel;
        if (dbus_message_append_args (call, DBUS_TYPE_UINT64, &threadArgument, DBUS_TYPE_INT32,
                                      &levelArgument, DBUS_TYPE_INVALID))
        {
            if (auto* reply = dbus_connection_send_with_reply_and_block (bus, call, 500, &error))
            {
                granted = true;
                dbus_message_unref (reply);
            }
        }
        dbus_message_unref (call);
    }

    dbus_error_free (&error);
    dbus_connection_close (bus);
    dbus_connection_unref (bus);
    return granted;
}
} // namespace

PriorityRaise raiseCurrentThreadPriority (int niceLevel)
{
    const auto thread = currentThreadId();
    if (currentThreadNiceLevel() <= niceLevel)
        return PriorityRaise::unchanged;

    // On Linux a thread id names that one thread to setpriority.
    if (::setpriority (PRIO_PROCESS, (id_t)thread, niceLevel) == 0)
        return PriorityRaise::ownLimits;

    return askRealtimeKit (thread, niceLevel) ? PriorityRaise::realtimeKit : PriorityRaise::unchanged;
}

int currentThreadNiceLevel()
{
    errno = 0;
    return ::getpriority (PRIO_PROCESS, (id_t)currentThreadId());
}
} // namespace tarnwick::platform
