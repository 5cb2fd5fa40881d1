/*
 * Flattens notification requests and channels into positional argument lists, and records
 * scheduler calls with those lists. The scripted scheduler shows and delays nothing; its call log
 * is its only effect. Position carries the meaning, so any change of order here changes what a
 * recorded call says.
 */
#include "platform/services/notification_scheduler.h"

namespace platform::services {

using reflect::Value;

// A one-time request gives 16 arguments, a repeating one 17: the interval goes in at index 2,
// which moves the title from index 2 to 3 and everything after it by one.
std::vector<Value> NativeArguments(const LocalNotificationRequest& r, bool repeating) {
    Value::List actions;
    for (const NotificationAction& a : r.actions)
        actions.push_back(Value(Value::List{Value(a.identifier), Value(a.title), Value(a.icon),
                                            Value(a.foreground), Value(a.objectName), Value(a.operation)}));
    std::vector<Value> args{Value(r.id), Value(r.delayMs)};
    if (repeating) args.push_back(Value(r.intervalMs));
    // Sound, vibrate and lights go out as the integers 1 or 0, while an action's foreground flag
    // above stays a boolean.
    for (Value v : {Value(r.title), Value(r.message), Value(r.ticker), Value(r.context),
                    Value(r.sound ? 1 : 0), Value(r.soundName), Value(r.vibrate ? 1 : 0),
                    Value(r.lights ? 1 : 0), Value(r.bigIcon), Value(r.smallIcon), Value(r.color),
                    Value(r.bundleIdentifier), Value(r.channel), Value(std::move(actions))})
        args.push_back(std::move(v));
    return args;
}

std::vector<Value> NativeArguments(const NotificationChannel& c) {
    // Each 64-bit entry becomes a value of its own; an empty pattern gives an empty list, so the
    // argument count stays 9.
    Value::List pattern(c.vibrationPattern.begin(), c.vibrationPattern.end());
    return {Value(c.identifier), Value(c.name),         Value(c.description),
            Value(c.lightColor), Value(c.enableLights), Value(c.soundName),
            Value(c.importance), Value(c.vibrate),      Value(std::move(pattern))};
}

void ScriptedNotificationScheduler::SetNotification(const LocalNotificationRequest& request) {
    // Passing false leaves intervalMs out, even when the request sets it.
    calls.Record("SetNotification", NativeArguments(request, false));
}

void ScriptedNotificationScheduler::SetRepeatingNotification(const LocalNotificationRequest& request) {
    calls.Record("SetRepeatingNotification", NativeArguments(request, true));
}

void ScriptedNotificationScheduler::CancelPendingNotification(int id) {
    calls.Record("CancelPendingNotification", {Value(id)});
}

void ScriptedNotificationScheduler::ClearShowingNotifications() {
    calls.Record("ClearShowingNotifications");
}

void ScriptedNotificationScheduler::CreateChannel(const NotificationChannel& channel) {
    calls.Record("CreateChannel", NativeArguments(channel));
}

}  // namespace platform::services
