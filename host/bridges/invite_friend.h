#pragma once
// InviteFriend: sharing through messaging apps and detecting them, through the native share class.
// Nothing happens when that class cannot be reached; the "Is" questions then answer false. Main thread
// only.

#include <string>

#include "platform/core/object.h"
#include "platform/reflect/fwd.h"

class InviteFriend : public platform::Object {
public:
    InviteFriend() = delete;

    static void openSMS(const std::string& text);
    static void openWhatsApp(const std::string& text);
    static void openFacebookMsg(const std::string& text);
    static void openEMail(const std::string& text, const std::string& subject);
    static void openInstagram(const std::string& text);
    static void openTumblr(const std::string& text);
    static void openTwitter(const std::string& text);
    // `url` is not passed on: the share class takes the text only.
    static void openTelegram(const std::string& text, const std::string& url);
    static void openDiscord(const std::string& text);
    static void openPinterest(const std::string& desc, const std::string& imgUrl, const std::string& link);
    static void openFacebook(const std::string& text);
    static void commonShareWithImage(const std::string& desc, const std::string& imgPath);
    static void Toast(const std::string& text);

    // Whether the messaging app is installed; false when the share class cannot answer.
    static bool IsFacebookMsgInstalled();
    static bool IsWhatsappInstalled();
    static bool IsFacebookInstalled();
    static bool IsTwitterInstalled();
    static bool IsTelegramInstalled();
    static bool IsDiscordInstalled();
    // Whether the device can send text messages / e-mail; false when the share class cannot answer.
    static bool IsSMSEnabled();
    static bool IsEmailEnabled();

    static void Describe(platform::reflect::ClassBuilder<InviteFriend>& c);
};
