// The script-facing surface, walked from Lua: every class a game script relies on, under its module, with
// the members it uses and whether each reads, writes or both. The table is written from what the game's
// scripts are promised, not from the registry, so a lost or renamed registration shows up here.

#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <string>
#include <vector>

#include "platform/reflect/registry.h"
#include "tests/host/script/script_fixture.h"

namespace {

using platform::lua::Value;

// Members: "Name()" a method (called on the class table or an object); "name:r", "name:rw", "name:w" an
// instance field or property that reads, reads and writes, or only writes; ".name:..." the same on the
// class table (statics). `make` is a Lua expression giving an instance, for the instance members.
struct Row {
    // Split on dots and followed from _G one part at a time, so "WrapScroll.WrapScrollAnimateType"
    // reads _G.WrapScroll first and then the table nested in it. The first part that gives nil
    // ends the row with a single "not reachable" note, and the row's instance and members are then
    // left unexamined.
    const char* path;
    // Tokens are parted by whitespace. A long list is built from adjacent string literals, which
    // C++ joins with nothing between them, so each piece but the last has to end in a space:
    // "SetActive()" straight before "SetParent()" would become one token that matches neither
    // pattern and is noted as a bad member token. The rule after the colon has to be exactly r, rw
    // or w, since those are the ones Walk compares. An empty string leaves the row as a plain
    // check that the class can be reached.
    const char* members;
    // Compiled as "return " plus this text, so it has to be a Lua expression, not a statement. The
    // empty default skips the step, which suits rows holding just methods and dotted statics; an
    // undotted name:rule token is noted as having no instance to look at. When the expression
    // fails or gives nil, Walk notes that once, goes on with the members, and adds one more note
    // for each instance field or property.
    const char* make = "";
};

// Each evaluation creates another object, so the rows that use this text do not share one.
constexpr const char* kObject = "Engine.SceneObject.Create('walk')";

const Row kRows[] = {
    // --- engine classes (our role names)
    {"Engine.Object", "name:rw id:r Destroy()", kObject},
    {"Engine.SceneObject",
     "name:rw tag:rw layer:rw activeSelf:r activeInHierarchy:r parent:r root:r childCount:r SetActive() "
     "SetParent() GetChild() FindChild() GetSiblingIndex() SetSiblingIndex() SetAsFirstSibling() "
     "SetAsLastSibling() CompareTag() GetComponent() GetComponents() GetComponentInChildren() AddComponent() "
     "Clone() MarkSurviveSceneLoad() Destroy() Create() Find() FindWithTag() LayerToName() NameToLayer()",
     kObject},
    {"Engine.Component", "owner:r enabled:rw isActiveAndEnabled:r name:rw GetComponent() StopAllRoutines()",
     "Engine.SceneObject.Create('walk'):AddComponent('Engine.Component')"},
    {"Engine.Time",
     ".deltaTime:r .unscaledDeltaTime:r .time:r .unscaledTime:r .realtimeSinceStartup:r "
     ".timeSinceSceneLoad:r "
     ".frameCount:r .timeScale:rw .fixedDeltaTime:r"},
    {"Engine.Application",
     ".platform:r .version:r .identifier:r .osDescription:r .deviceModel:r .processor:r "
     ".deviceUniqueIdentifier:r .is64Bit:r .systemLanguage:r .persistentDataPath:r .contentPath:r "
     ".appDataPath:r .internetReachability:r .targetFrameRate:rw .screenNeverSleeps:rw .isPaused:r Quit()"},
    {"Engine.KeyValueStore",
     "GetInt() GetFloat() GetString() SetInt() SetFloat() SetString() HasKey() DeleteKey() DeleteAll()"},
    {"Engine.Routine", "isRunning:r Stop()", "CoroutineAgent.DelayAction(60, function() end)"},
    {"UI.Screen", ".width:r .height:r .dpi:r .orientation:r .neverSleep:rw"},
    {"UI.UiElement",
     "anchorMin:rw anchorMax:rw pivot:rw sizeDelta:rw anchoredPosition:rw localPosition:rw localScale:rw "
     "position:rw rect:r SetSizeWithCurrentAnchors()",
     "Engine.SceneObject.Create('walk'):AddComponent('UI.UiElement')"},
    {"UI.Graphic", "color:rw raycastTarget:rw material:rw canvas:r SetVerticesDirty()",
     "Engine.SceneObject.Create('walk'):AddComponent('UI.Image')"},
    {"UI.Image", "sprite:rw fillAmount:rw type:rw fillMethod:rw SetNativeSize()",
     "Engine.SceneObject.Create('walk'):AddComponent('UI.Image')"},
    {"UI.Text", "text:rw font:rw fontSize:rw color:rw preferredWidth:r",
     "Engine.SceneObject.Create('walk'):AddComponent('UI.Text')"},
    {"UI.PushButton", "onClick:r interactable:rw",
     "Engine.SceneObject.Create('walk'):AddComponent('UI.PushButton')"},
    {"UI.ClickSignal", "AddListener() RemoveListener() RemoveAllListeners() Invoke() listenerCount:r",
     "Engine.SceneObject.Create('walk'):AddComponent('UI.PushButton').onClick"},
    {"UI.ScrollView",
     "normalizedPosition:rw horizontalNormalizedPosition:rw verticalNormalizedPosition:rw velocity:rw "
     "content:rw onValueChanged:r StopMovement()",
     "Engine.SceneObject.Create('walk'):AddComponent('UI.ScrollView')"},
    {"UI.TextField", "text:rw onValueChanged:r onEndEdit:r",
     "Engine.SceneObject.Create('walk'):AddComponent('UI.TextField')"},
    {"UI.Canvas", "sortingOrder:rw scaleFactor:rw",
     "Engine.SceneObject.Create('walk'):AddComponent('UI.Canvas')"},
    {"UI.CanvasGroup", "alpha:rw blocksRaycasts:rw",
     "Engine.SceneObject.Create('walk'):AddComponent('UI.CanvasGroup')"},
    {"UI.PointerData", ""},
    {"Input.Input",
     ".touchCount:r .mousePosition:r .multiTouchEnabled:rw GetMouseButton() GetMouseButtonDown() "
     "GetTouchPosition() GetTouchPhase()"},
    {"Audio.AudioSource", "clip:rw volume:rw loop:rw isPlaying:r Play() Stop()",
     "Engine.SceneObject.Create('walk'):AddComponent('Audio.AudioSource')"},
    {"Web.WebRequest",
     "Get() Post() EscapeUrl() url:r isDone:r isNetworkError:r isHttpError:r error:r responseCode:r "
     "progress:r "
     "bytes:r text:r SetHeader() SetTimeout() Send() Dispose()",
     "Web.WebRequest.Get('http://127.0.0.1:9/walk')"},
    {"Realtime.Params", "GetInt() GetText() GetBytes() PutInt() PutText() PutBytes() PutObject()",
     "Realtime.Params()"},
    {"Realtime.Event", "Type() GetInt() GetText()"},
    {"Realtime.ExtensionRequest", "cmd:rw room:rw SetParams()", "Realtime.ExtensionRequest()"},
    {"Realtime.LoginRequest", "userName:rw zone:rw password:w SetParams()", "Realtime.LoginRequest()"},
    {"Tween.Tween", "MoveLocal() ColorTo() NewSequence() KillAll()"},
    {"Tween.Sequence", "Append() Join() AppendCallback() AppendInterval()"},
    {"Skeleton.SkeletonGraphic", ""},
    {"Lua.State", "isOpen:r FullGC()", "Corvix.LuaHelper.GetLuaManager():GetLuaState()"},
    {"Callback",
     "Action() Action_HttpDownloader() Predicate_int() Action_int() Action_string() Comparison_int() "
     "Func_int_int() Predicate_Corvix_Uab() Action_Corvix_Uab() Comparison_Corvix_Uab() Action_bool() "
     "Func_bool() Action_int_int() EventHandler()"},

    // --- start-up and configuration
    {"View", "OnMessage() RegisterMessage() RemoveMessage() LuaManager:r",
     "Engine.SceneObject.Create('walk'):AddComponent('View')"},
    {"Base",
     "LuaManager:r ResManager:r NetManager:r SoundManager:r TimerManager:r RegisterMessage() RemoveMessage() "
     "OnMessage()",
     "Engine.SceneObject.Create('walk'):AddComponent('Base')"},
    {"Manager", "OnMessage()"},
    {"Corvix.AppConst",
     ".PublishMode:rw .DebugMode:r .UpdateMode:rw .DelayUserMode:rw .UseLocalConfig:rw .LuaByteMode:rw "
     ".LuaBundleMode:rw .ConfigVersion:rw .SeperateBundleClasses:rw .SeperateBundleVersions:rw "
     ".ConfigWebUrl:rw "
     ".AppsflyerKey:rw .AppsflyerAppID:rw .AppsflyerInviteOneLink:rw .ZendeskURL:rw .ZendeskAppID:rw "
     ".ZendeskClientID:rw .BuglyIOS:rw .BuglyAndroid:rw .ClearOldBundle:rw .TRY_DOWNLOAD_TIMES:rw "
     ".DDOWNLOAD_TIMEOUT:rw .WebUrl:rw .UserId:rw .SocketPort:rw .WSSPort:rw .SocketAddress:rw .Zone:rw "
     ".CachedSceneBg:rw .ServerClientDebug:rw .CONST_VALUE_PATH:r .ExampleMode:r .TimerInterval:r "
     ".GameFrameRate:r .AppName:r .AppPrefix:r .ExtName:r .AssetDir:r .FrameworkRoot:r .Instance:r "
     "SeperateBundleVersion() SetSeperateBundleVersion()"},
    {"Corvix.PublishMode", ""},
    {"Corvix.Util",
     ".AssetsVersion:rw .DataPath:r .HotDataPath:r .StreamDataPath:r AppContentPath() InitDataPath() "
     "GetFinalPath() GetRelativePath() md5() md5_data() byte2str() md5file() base64_encode() base64_decode() "
     "FileExists() DirExists() CreateDir() DeleteFile() DeleteDir() GetFileText() GetFileLines() "
     "CallMethod() "
     "ClearMemory() Log() LogWarning() LogError() Int() Long() Float() Random() Uid() GetTime() "
     "float_to_str() "
     "int_to_str() bit_shift() .NetAvailable:r .IsWifi:r .SystemLanguage:r CheckEnvironment() "
     "CheckRuntimeFile() Child() Peer() GetValidChildCount() ClearChild() SetActiveX() SetActiveY() "
     "SaveStorage() GetStorage() SelectFile() RevokeURL() OpenURL() SaveLog() SyncLoadProgress() "
     "ResizeCanvas() "
     "GetAndroidAdvertiserId() GetIOSIDFA() GetIOSIDFV()"},
    {"CoroutineAgent", "WaitForEndOfFrame() DelayAction() PackCoroutine() WaitUntil()"},
    {"Corvix.TimerManager",
     "Interval:rw StartTimer() StopTimer() AddTimerEvent() RemoveTimerEvent() StopTimerEvent() "
     "ResumeTimerEvent()",
     "Engine.SceneObject.Create('walk'):AddComponent('Corvix.TimerManager')"},
    {"Corvix.TimerInfo", "tick:rw stop:rw delete:rw className:rw",
     "Corvix.TimerInfo('walk', function() end)"},

    // --- resource update
    {"Corvix.Uab", "ResPath:r LocalPath:r FileName:r FileSize:r MD5:r Force:r",
     "Corvix.Uab('https://x/', '/d/', 'a.qab', 3, true)"},
    {"PackDownloadSetting",
     "singleURL:rw subPath:rw dataPath:rw subPaths:rw md5File:rw verifyKey:rw downloadInstantly:rw "
     "write_md5:rw "
     "priority:rw retryTimes:rw",
     "PackDownloadSetting()"},
    {"HttpDownloader",
     "DOStart() IsDownloading:rw IsDone:r Progress:r bytesDownloaded:r error:r bytes:r text:r texture:r "
     "assetBundle:r Dispose()",
     "HttpDownloader('file:///walk', Corvix.LuaHelper.GetLuaManager())"},
    {"DownloadManager",
     ".MAX_VERIFY_COUNT:rw .MAX_OVERHEAT_COUNT:rw .MAX_DOWNLOAD_COUNT:r VerifyResource() VerifyResources() "
     "FinishVerify() ClearSchedule() GetWaitCount() GetVerifyingCount() GetWaitSetting() GetVerifySetting() "
     "RegisterDownload() UnregisterDownload()"},
    {"Corvix.GameManager",
     "CheckExtractResource() VerifyResource() VerifyResources() UpdateResource() StartGame() DoInitGame() "
     "OnResourceInited() WriteAllBytes() GetRemoteSceneSubversion() GetLocalSceneSubversion() DexVersion() "
     "CheckClearCache() ClearCache() OnDeviceOrientationChanged() OnATTAuthStatus() RateUs() PostData() "
     "Ping() "
     "InitRemoteNotification() FCM_TOKEN() Reloading:rw platformName:r isAmazon:r .S_PauseStamp:rw "
     ".initialize:rw .FirebaseUtilityEnabled:rw",
     "Engine.SceneObject.Create('walk'):AddComponent('Corvix.GameManager')"},

    // --- script host
    {"Corvix.LuaManager",
     "InitStart() RemoveLuaBundle() LoadLuaBundle() AddSingleTexts() RefreshLuaBundle() DoFile() "
     "LoadPbBuffer() "
     "CallFunction() LuaGC() Close() GetLuaState() GetLuaLooper()"},
    {"Corvix.LuaHelper",
     "GetType() GetPanelManager() GetResManager() GetNetManager() GetSoundManager() GetGameManager() "
     "GetLuaManager() OnCallLuaFunc() OnJsonCallFunc()"},
    {"Corvix.LuaBehaviour",
     "RegisterLuaTable() RegisterAbName() UnregisterAbName() AddClick() SpAddClick() AddClickP() "
     "SpAddClickP() "
     "RemoveClick() ClearClick() CheckValid() AddUpdate() RemoveUpdate() OnClick() OnClickEvent() data:rw "
     "owner:r enabled:rw LuaManager:r OnMessage()",
     "Engine.SceneObject.Create('walk'):AddComponent('Corvix.LuaBehaviour')"},
    {"LuaEventTriggerListener",
     "Get() onClick:rw onEnter:rw onExit:rw onPress:rw onLongPress:rw onSelect:rw onUpdateSelect:rw "
     "onDrag:rw "
     "onBeginDrag:rw onEndDrag:rw durationThreshold:rw OnPointerEnter() OnPointerExit() OnPointerDown() "
     "OnPointerUp() OnPointerClick() OnSelect() OnUpdateSelected() OnBeginDrag() OnDrag() OnEndDrag()",
     "LuaEventTriggerListener.Get(Engine.SceneObject.Create('walk'))"},

    // --- assets
    {"Corvix.ResourceManager",
     "Initialize() UnloadMainfest() UnloadLuaBundle() UnloadBundle() ExtractFile() LoadUIPrefab() "
     "LoadSpriteAtlas() LoadMaterial() LoadPrefab() LoadSprites() LoadTextAssets() LoadSprite() "
     "LoadLocalSpriteSync() LoadAudioClip() LoadTexture() LoadFont() LoadAssetBundle() UnloadAssetBundle() "
     "UnloadAll() Log()"},
    {"Corvix.PanelManager", "CreatePanel() ClosePanel() ClearPanels()"},
    {"Corvix.SoundManager",
     "LoadAudioClip() CanPlayBackSound() CanPlaySoundEffect() PlayBacksound() FadeBackground() "
     "StopBackground() "
     "SetBGMVolume() Play() RegisterPreserveSound() RegisterDuplicateSound()"},

    // --- networking
    {"NetManager",
     "EnableFixUpdate() CallMethod() RegisterRcvListener() ConnectedToServer() DisconnectedFromServer() "
     "Unload() "
     "RequestLogin() RequestLogoutOut() RequestLeaveRoom() SendExMessage() SendMessage() GetRoomVariable() "
     "GetParam() OnConnectionLost() KillConnection() RequestHeartBeat() StartHeartBeat() ResetHeartBeat() "
     "EnableHeartBeatService() DisableHeartBeatService() OnInfoMessage() OnWarnMessage() OnErrorMessage() "
     "SendRoomChatMessage() GetWaitCount() GetWaitSetting() GetRequestingCount() GetRequestSetting() "
     "RequestAPI() FinishRequest() ClearSchedule() sessionClient:rw HEART_BEAT_OUT_TIMES:rw "
     "HEART_BEAT_INTERVAL:rw HEART_BEAT_TIMEOUT_INTERVAL:rw .MAX_REQUEST_COUNT:rw .MAX_OVERHEAT_COUNT:rw "
     ".Instance:rw NetStatus:r",
     "Engine.SceneObject.Create('walk'):AddComponent('NetManager')"},
    {"NetStatus", ""},
    {"Corvix.ByteBuffer",
     "WriteByte() WriteShort() WriteInt() WriteLong() WriteFloat() WriteDouble() WriteString() WriteBytes() "
     "WriteBuffer() ReadByte() ReadShort() ReadInt() ReadLong() ReadFloat() ReadDouble() ReadString() "
     "ReadBytes() "
     "ReadBuffer() ToBytes() Flush() Close()"},

    // --- diagnostics
    {"LogWriter",
     ".SkipWrite:rw .MaxLogFile:r .MaxLogCount:r Init() LuaPrint() OnLog() PurePrint() StartHoldingMode() "
     "Update() CompressLog() End()"},

    // --- device and OS bridge, and the service bridges the surface lists
    {"FacebookUtil",
     "Instance() RegisterRcvListener() InitSDK() Login() IsLogined() Logout() GetAceessToken() GetUserId() "
     "GetProfile() hasUserFriendPermission() GetInstalledFriend() Share() Share_callback_contain_cancel() "
     "inviteDlg() appRequest() APILevel() APILevelD() Check64Bit() Processor() GetAppVersion() GetUniqueID() "
     "GetIOSUniqueID() GetFinalUniqueID() Get_IOS_IDFV() Get_IOS_IDFA() RemoteNotificationTypes() "
     "UserInterfaceStyle() IsAttNeedToPopup() ATTAuthorize() RegisterNotificationListener() "
     "EnablePauseBlur() "
     "GoToLocationSetting() GetTopView() GetDPI() GetInch() CallVibrate() CopyTextToClipboard() "
     "GoToDeviceSettings() GoToNotificationSetting() IsNotificationOn() SendEmail()"},
    {"CommonUtils",
     "OpenExternalApp() HasAppInstalled() trim_rich_string() trim_convert_float() inAppRate()"},
    {"InviteFriend",
     "openSMS() openWhatsApp() openFacebookMsg() openEMail() openInstagram() openTumblr() openTwitter() "
     "openTelegram() openDiscord() openPinterest() openFacebook() commonShareWithImage() Toast() "
     "IsFacebookMsgInstalled() IsWhatsappInstalled() IsFacebookInstalled() IsTwitterInstalled() "
     "IsTelegramInstalled() IsDiscordInstalled() IsSMSEnabled() IsEmailEnabled()"},
    {"GoogleSignInUtil",
     "RegisterRcvListener() Instance() RcvConversionData() LoginGoogle() GetAceessToken() GetUserId() "
     "OnSignOut() "
     "webClientId:rw",
     "GoogleSignInUtil.Instance()"},
    {"LocalNotification",
     "SendNotification() SendRepeatingNotification() CancelNotification() ClearNotifications() "
     "CreateChannel()"},
    {"InteAdManager", ""},
    {"AppsFlyerUtil", ""},
    {"ZendeskManager", ""},

    // --- widget classes of the global module; their members are walked by their own folders' tests
    {"WrapScroll", ""},
    {"WrapScroll.WrapScrollAnimateType", ""},
    {"ValChangedWrapScroll", ""},
    {"EnPreferredLayout", ""},
    {"Following", ""},
    {"ClickPointerRaw", ""},
    {"ClickPointer", ""},
    {"DragInterface", ""},
    {"PointDownset", ""},
    {"AutoBtn", ""},
    {"UIButtonScale", ""},
    {"LongPress", ""},
    {"GestureClick", ""},
    {"ContinuallyPress", ""},
    {"Zoomer", ""},
    {"BorderDragger", ""},
    {"HyperInput", ""},
    {"HyperText", ""},
    {"MixText", ""},
    {"CornerLine", ""},
    {"FlexibleJigsaw", ""},
    {"AlphaBtnImage", ""},
    {"ProgressBar", ""},
    {"ProgressSetting", ""},
    {"ToggleSlider", ""},
    {"ColorRay", ""},
    {"CatmullPath", ""},
    {"UITimerAdditive", ""},
    {"ParticleAnimCalc", ""},
    {"Bezier", ""},
    {"WaterWaveEffect", ""},
    {"UiEffect.GradientColor", ""},
    {"RecurWrapScroll", ""},
    {"RecurWrapScrollItem", ""},
    {"LiteScroll", ""},
    {"PageView", ""},
    {"ScrollPage", ""},
    {"RecurPageScroll", ""},
    {"MaskStencil", ""},
    {"MaskImage", ""},
    {"UIEffectMask", ""},
    {"FocusMask", ""},
    {"ScratchReceiver", ""},
    {"ScreenScratcher", ""},
    {"EnableBatch", ""},
    {"UIEffectBatch", ""},
    {"UIAlphaGroup", ""},
};

// Classes of the surface whose folders are still being built, with who builds them. A class that lands
// fails the walk until it moves from here into kRows with its members.
struct Pending {
    // Used in two ways, as the name looked up in the registry and as Lua source, so it has to be
    // the dotted name under which scripts would reach the class and also a valid Lua expression.
    const char* path;
    // Printed beside the path while the class is pending; it has no part in whether the test
    // passes.
    const char* by;
};
// A std::array because standard C++ has no built-in array of length zero. The count has to match
// the entries when some are added: one that is too large fills the rest with null paths, and the
// test below appends each path to a std::string, which must not be given a null pointer.
constexpr std::array<Pending, 0> kPending{};

// Walk(path, make, members): the problems found, as a list of texts. Writes probe with a function value
// (`print`): a missing instance member refuses with "no field", a missing static one lands in the class
// table (and is taken out again), a read-only one refuses with "read-only", and a writable one either takes
// it or refuses to convert it. A probe that a member took is undone.
constexpr const char* kWalk = R"lua(
function Walk(path, make, members)
  local problems = {}
  local function note(text) problems[#problems + 1] = path .. ": " .. text end
  local T = _G
  for part in string.gmatch(path, "[^.]+") do
    T = T[part]
    if T == nil then note("not reachable") return problems end
  end
  local obj
  if make ~= "" then
    local ok, made = pcall(loadstring("return " .. make))
    if ok and made ~= nil then obj = made else note("no instance from " .. make .. ": " .. tostring(made)) end
  end
  for token in string.gmatch(members, "%S+") do
    local method = token:match("^([%w_]+)%(%)$")
    local dot, name, rule = token:match("^(%.?)([%w_]+):(%a+)$")
    if method then
      if type(T[method]) ~= "function" then note(method .. " is no method") end
    elseif name then
      local target = dot == "." and T or obj
      if target == nil then
        note(name .. ": no instance to look at")
      else
        local readOk, value = pcall(function() return target[name] end)
        local writeOk, writeError = pcall(function() target[name] = print end)
        local kind
        if writeOk then
          if dot == "." and rawget(T, name) == print then
            rawset(T, name, nil)
            kind = "missing"
          else
            kind = "writable"
            pcall(function() target[name] = readOk and value or nil end)
          end
        elseif tostring(writeError):find("read%-only") then
          kind = "read-only"
        elseif tostring(writeError):find("no field") then
          kind = "missing"
        else
          kind = "writable"  -- it takes values, just not a function
        end
        if kind == "missing" then
          note(name .. " is missing")
        elseif rule == "r" and not (readOk and kind == "read-only") then
          note(name .. " should read and refuse writes: " .. (readOk and kind or tostring(value)))
        elseif rule == "rw" and not (readOk and kind == "writable") then
          note(name .. " should read and write: " .. (readOk and kind or tostring(value)))
        elseif rule == "w" and not (not readOk and tostring(value):find("write%-only") and kind == "writable") then
          note(name .. " should only write: " .. (readOk and "it reads" or kind))
        end
      end
    else
      note("bad member token " .. token)
    end
  end
  return problems
end
)lua";

// Adds nothing to the fixture and serves to give these tests their own suite name. GoogleTest
// builds a new fixture object for each test, so both start from an empty temporary tree and start
// Lua for themselves.
class SurfaceWalk : public scripttest::ScriptHostTest {};

// Problems that Walk returns become non-fatal failures, so one run can list the faults of many
// rows, while a failed call is fatal and leaves the later rows unwalked. Walk guards the instance
// expression and the member reads and writes with pcall, but its path and method lookups run
// unguarded, so a class table that raises on an unknown key would end the test there. All rows run
// in one Lua state in table order, so a global changed by one row is seen by those after it.
TEST_F(SurfaceWalk, EveryClassAndMemberScriptsUseIsReachableWithItsRule) {
    // The walk needs nothing from the game's own scripts, so Main.lua defines an empty Main and no
    // more.
    Corvix::LuaManager* lua = StartLua("function Main() end");
    // StartLua reports a failed start without stopping the test and returns null, so the test has
    // to stop here before the pointer is used.
    ASSERT_NE(lua, nullptr);
    // Running the chunk defines Walk as a global, which stays in this state and is called by name
    // for each row. A syntax error in the text of kWalk fails here, before any row is tried.
    ASSERT_TRUE(lua->GetLuaState()->DoString(kWalk));
    for (const Row& row : kRows) {
        // Lasts for one turn of the loop, so a failure inside it names its row. Walk's own notes
        // already start with the path; the trace is what identifies the row when the call itself
        // fails and there are no notes.
        SCOPED_TRACE(row.path);
        // The order follows Walk(path, make, members), which differs from the field order of Row,
        // where members come second. Swapping the last two would compile the member list as Lua
        // source and read the instance expression as member tokens. For Realtime.Event the values
        // are "Realtime.Event", an empty string and "Type() GetInt() GetText()".
        const std::vector<Value> args{Value(row.path), Value(row.make), Value(row.members)};
        // For the UI.Screen row, Walk gets an empty instance expression and probes the dotted
        // tokens on the UI.Screen table. There .width has to give a value and refuse `print` with
        // a read-only error, and .neverSleep has to read and then either take `print` or reject it
        // for its type. If those two hold and .height, .dpi and .orientation behave like .width,
        // no note is made and the returned table is empty.
        const auto r = lua->CallFunction("Walk", args);
        // The result has two layers: `r` is empty when no global function named Walk exists, and
        // `*r` is false when the function ran into a Lua error. The outer layer has to be tested
        // first, both in the condition and in the message, because Failure() can be asked for only
        // when a result is present.
        ASSERT_TRUE(r && *r) << (r ? r->Failure().Text() : "no Walk function");
        // Held in a local because the list pointer taken from it on the next line is read
        // throughout the loop below.
        const Value found = r->First();
        const auto* problems = found.As<Value::List>();
        // Walk returns its problems table from both of its exits, the early one for an unreachable
        // path included, so a class that cannot be reached arrives as a list with one note and is
        // not skipped here.
        if (!problems) continue;  // an empty table: nothing found wrong
        // The string pointer can be dereferenced without a check because note() is the one place
        // that adds entries, and it builds each of them by joining the path, a colon and the text.
        for (const Value& problem : *problems) ADD_FAILURE() << *problem.As<std::string>();
    }
}

// Keeps the pending list from going stale: an entry passes while its class is absent and fails as
// soon as the class appears, which forces the move into kRows where its members get checked. With
// kPending empty the loop body does not run, and the test then shows just that Lua starts. A class
// counts as landed if either the registry or Lua knows it, so one that is registered but not yet
// reachable from scripts is caught as well.
TEST_F(SurfaceWalk, ClassesStillBeingBuiltAreReportedUntilTheyLand) {
    Corvix::LuaManager* lua = StartLua("function Main() end");
    ASSERT_NE(lua, nullptr);
    for (const Pending& p : kPending) {
        // Asks the C++ side directly, without going through Lua, so a registration is noticed even
        // if no script can reach the class by this path.
        const bool registered = platform::reflect::Registry::Find(p.path) != nullptr;
        // For a path "A.B" the chunk is "return A.B ~= nil". If A exists without B it gives false;
        // if A itself is nil, indexing it raises an error and DoString comes back as a failure.
        // Both mean that the class has not landed, so the failure is not reported as a problem of
        // its own.
        const auto reached = lua->GetLuaState()->DoString(std::string("return ") + p.path + " ~= nil");
        // `reached` is tested before First() because a failed chunk has no first value to compare.
        // Comparing with Value(true) accepts just the boolean that the chunk's ~= yields.
        if (registered || (reached && reached.First() == Value(true)))
            ADD_FAILURE() << p.path
                          << " is registered now: move it from kPending into kRows with its members";
        else
            std::cout << "pending: " << p.path << " (" << p.by << ")\n";
    }
}

}  // namespace
