/*
 * Hands sharing and app-detection requests to one native Android class, choosing the operation by
 * a method name string. Requests to send something go through Share, which drops the result;
 * questions go through Ask, which turns the reply into a bool. No state is kept between calls.
 * Describe publishes the functions by name to the reflection registry, and those names are
 * independent of the native ones used in the bodies.
 */
#include "host/bridges/invite_friend.h"

#include "host/bridges/native_calls.h"
#include "platform/reflect/registry.h"

namespace {

namespace android = platform::android;

// The call's result is discarded here, so a share that did not go through looks the same to the
// caller as one that did.
void Share(std::string_view method, const android::NativeArgs& args) {
    native_calls::CallStatic(android::kInviteFriendClass, method, args);
}

// A reply that does not convert to bool becomes false, so callers cannot tell "no" from "no
// answer".
bool Ask(std::string_view method, const android::NativeArgs& args = {}) {
    return native_calls::CallStatic(android::kInviteFriendClass, method, args).As<bool>().value_or(false);
}

bool IsInstalled(const char* package) {
    return Ask("isAppInstalled", {std::string(package)});
}

}  // namespace

void InviteFriend::openSMS(const std::string& text) {
    Share("openSMS", {text});
}
void InviteFriend::openWhatsApp(const std::string& text) {
    Share("openWhatsApp", {text});
}
void InviteFriend::openFacebookMsg(const std::string& text) {
    Share("openFacebookMsg", {text});
}
// The native method is spelled "openEmail", unlike this one, and takes the text before the
// subject.
void InviteFriend::openEMail(const std::string& text, const std::string& subject) {
    Share("openEmail", {text, subject});
}
void InviteFriend::openInstagram(const std::string& text) {
    Share("openInstagram", {text});
}
void InviteFriend::openTumblr(const std::string& text) {
    Share("openTumblr", {text});
}
void InviteFriend::openTwitter(const std::string& text) {
    Share("openTwitter", {text});
}
void InviteFriend::openTelegram(const std::string& text, const std::string& url) {
    (void)url;
    Share("openTelegram", {text});
}
void InviteFriend::openDiscord(const std::string& text) {
    Share("openDiscord", {text});
}
void InviteFriend::openPinterest(const std::string& desc, const std::string& imgUrl,
                                 const std::string& link) {
    // The arguments are positional and all strings, so swapping two of them would still compile.
    Share("openPinterest", {desc, imgUrl, link});
}
void InviteFriend::openFacebook(const std::string& text) {
    Share("openFacebook", {text});
}
void InviteFriend::commonShareWithImage(const std::string& desc, const std::string& imgPath) {
    Share("commonShareWithImage", {desc, imgPath});
}
// The native name is "ToastText"; only the published name is "Toast".
void InviteFriend::Toast(const std::string& text) {
    Share("ToastText", {text});
}

// Messenger has a package of its own, separate from the main Facebook app asked about in
// IsFacebookInstalled, so either can be present without the other.
bool InviteFriend::IsFacebookMsgInstalled() {
    return IsInstalled("com.facebook.orca");
}
bool InviteFriend::IsWhatsappInstalled() {
    return IsInstalled("com.whatsapp");
}
bool InviteFriend::IsFacebookInstalled() {
    return IsInstalled("com.facebook.katana");
}
bool InviteFriend::IsTwitterInstalled() {
    return IsInstalled("com.twitter.android");
}
bool InviteFriend::IsTelegramInstalled() {
    return IsInstalled("org.telegram.messenger");
}
bool InviteFriend::IsDiscordInstalled() {
    return IsInstalled("com.discord");
}
bool InviteFriend::IsSMSEnabled() {
    return Ask("isSMSEnabled");
}
bool InviteFriend::IsEmailEnabled() {
    return Ask("isEmailEnabled");
}

// The quoted names are what registry users look up. Renaming a C++ function leaves them working as
// long as its string stays, and a new function stays unpublished until it is added here.
void InviteFriend::Describe(platform::reflect::ClassBuilder<InviteFriend>& c) {
    c.Name("InviteFriend")
        .StaticMethod("openSMS", &InviteFriend::openSMS)
        .StaticMethod("openWhatsApp", &InviteFriend::openWhatsApp)
        .StaticMethod("openFacebookMsg", &InviteFriend::openFacebookMsg)
        .StaticMethod("openEMail", &InviteFriend::openEMail)
        .StaticMethod("openInstagram", &InviteFriend::openInstagram)
        .StaticMethod("openTumblr", &InviteFriend::openTumblr)
        .StaticMethod("openTwitter", &InviteFriend::openTwitter)
        .StaticMethod("openTelegram", &InviteFriend::openTelegram)
        .StaticMethod("openDiscord", &InviteFriend::openDiscord)
        .StaticMethod("openPinterest", &InviteFriend::openPinterest)
        .StaticMethod("openFacebook", &InviteFriend::openFacebook)
        .StaticMethod("commonShareWithImage", &InviteFriend::commonShareWithImage)
        .StaticMethod("Toast", &InviteFriend::Toast)
        .StaticMethod("IsFacebookMsgInstalled", &InviteFriend::IsFacebookMsgInstalled)
        .StaticMethod("IsWhatsappInstalled", &InviteFriend::IsWhatsappInstalled)
        .StaticMethod("IsFacebookInstalled", &InviteFriend::IsFacebookInstalled)
        .StaticMethod("IsTwitterInstalled", &InviteFriend::IsTwitterInstalled)
        .StaticMethod("IsTelegramInstalled", &InviteFriend::IsTelegramInstalled)
        .StaticMethod("IsDiscordInstalled", &InviteFriend::IsDiscordInstalled)
        .StaticMethod("IsSMSEnabled", &InviteFriend::IsSMSEnabled)
        .StaticMethod("IsEmailEnabled", &InviteFriend::IsEmailEnabled);
}
