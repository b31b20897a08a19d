#pragma once
// The numbers of the messages objects send each other through their hosts
// (OX_Object::send, OX_ObjectHost::broadcast, OX_Object::receive), one table
// per family: the object model's own, the engine's (audio objects, the
// engine manager, the voice circuit, the modules) and the editor's (the view
// manager, the controls, the preset lists they show). A message is a number
// with an integer argument and a `void*` whose meaning the number gives; the
// tables name the numbers and say what travels with them.
//
// The numbers are fixed: patches, skins and other code rely on them. Within
// a family a number may be read in more than one way by different
// receivers (a broadcast everyone hears); such readings are listed as
// further names of the same number, never as a new number. A new message
// takes a free number of its family and its name here.
#include <cstdint>

// The object model's own messages (OX_Object::receive answers them).
namespace OX_ObjectMessage {
enum : int32_t {
    kHostGoingAway = 0,  // the host is destroyed: forget it
    kUserValue = 1,      // data: int64_t* that receives the user value
    kReflect = 34,       // calls sender->receive(this, argument, 34, data)
};
}  // namespace OX_ObjectMessage

// The engine's messages: audio objects, the engine manager, the voice
// circuit, the parameter manager and the modules.
namespace OX_EngineMessage {
enum : int32_t {
    kMeterHold = 7,               // argument 1: meters hold their peaks
    kInterCom = 8,                // deliver the sender's subject and payload
    kModuleTable = 10,            // fill the module table entry (data: table)
    kClaimModSources = 11,        // data: int32 counter
    kClaimSecondOutputs = 12,     // data: int32 counter
    kModSourceNames = 13,         // data: OX_ModSourceName table
    kClaimObjectId = 14,          // data: int32 counter
    kObjectTable = 15,            // data: OX_AudioObject* table
    kRefreshProcess = 16,         // re-read process procedures (data: a parameter block or null)
    kCountAnswer = 25,            // the reflected answer to kReflect
    kClaimCircuitIndex = 26,      // data: int32 counter
    kCircuitIds = 27,             // data: int32 table
    kProcessorReady = 28,         // sent by a modulation processor
    kNoVoiceSounds = 30,          // from the voice circuit
    kVoicesReset = 31,
    kReset = 32,                  // reset request from the render
    kObjectData = 33,             // an object's data for the engine manager
    kToAudioMan = 56,
    kObjectDataNone = 66,
    kStateAge = 80,               // argument: seconds since the instance was made (a chunk set)
    kTriggerOn = 81,              // argument: voice index; data: row mask or none
    kTriggerOff = 82,
    kFirstKeyDown = 83,           // from the voice circuit; the swing restarts too
    kSwingRestart = kFirstKeyDown,
    kVoiceActivityOn = kFirstKeyDown,
    kLastKeyUp = 84,
    kVoiceActivityOff = kLastKeyUp,
    kStateRequest = 89,           // 0 before a state text is written, 1 after
    kPatchRead = 90,              // 0 when a load begins, the patch revision when it ends
    kPresetChanged = 91,
    kLoadModulePatch = 92,
    kPatchVersion = 99,
    kRenderMode = 111,            // argument: the render mode
    kHostMessage = 192,           // a message for the host (and a channel's MIDI assignments changed)
    kPluginInitState = 198,       // data: the state text the plug-in starts with
};
}  // namespace OX_EngineMessage

// The editor's messages: the view manager, the controls and the preset
// lists they show. Most are broadcasts over the editor's objects.
namespace OX_ViewMessage {
enum : int32_t {
    kMarker = 12,
    kAttachablePane = 16,
    kModAttach = 29,
    kSelectModule = 34,           // a preset selector selects its module (the object model's kReflect too)
    kCollectSelected = 35,
    kModulatorActivity = 36,      // argument: a source's use; a rack reads it as a unit command
    kUnitCommand = kModulatorActivity,
    kBeforeSave = 38,
    kControlDeleted = 39,
    kWriteControl = 40,           // data: the script FILE*; graphics and colours write theirs
    kWriteProperties = 41,        // the end of a control's or graphic's script entry
    kLinkedResize = 43,
    kLinkedGraphic = 44,
    kLinkedColour = 45,
    kItemSelected = 46,           // panes and selectors read it as shown or hidden
    kPaneShown = kItemSelected,
    kMasterValue = 47,
    kListPagedContainers = 48,
    kListControlsOfType = 50,
    kListContainers = 51,
    kFindListenerProviders = 53,
    kListenerValue = 54,
    kGraphicChanged = 55,         // sent with the broadcast mask 2048
    kColourChanged = 57,
    kColourOffer = 58,            // a colour offers itself as a menu entry
    kAddShapeItem = 59,
    kEmbedToLayer = 60,
    kStatusChanged = 61,
    kStatusText = 62,             // a drag's status text (data: the drag session)
    kProgress = 63,
    kInfoText = 64,               // the "Presets" list's preset name reads as it too
    kPresetNameChanged = kInfoText,
    kGrid = 65,
    kTextInputDone = 68,          // argument: 1 cancelled; data: the requester's value
    kRetargetPorts = 69,
    kPresetDisplayChanged = 71,   // the view manager's full refresh reads as it too
    kRefreshAll = kPresetDisplayChanged,
    kPresetListChanged = 72,
    kFoldersChanged = 73,
    kModuleFoldersChanged = 74,
    kGuiSetUp = 75,               // the editor is set up (scripts loaded, preferences read)
    kBoundsChanged = 76,          // the editor's size or scale changed
    kKeyText = 77,
    kStripMissed = 78,            // a press on no control (the background)
    kShowPage = 79,               // data: the page name; racks and grids highlight by name
    kAssignAnswer = 88,
    kWireCount = 93,
    kWireClaimBoss = 94,
    kWireRegister = 95,
    kWireMoveAll = 96,
    kWireRestack = 97,
    kUnitMask = 100,
    kEnsureVisible = 101,
    kWireLookChanged = 102,       // the preferences menu's cord look (0x66)
    kInitialised = 104,
    kWriteImageMap = 105,
    kColourSelect = 108,          // a colour is requested (argument >= 0: the sender's slot) or selected (-1)
    kColourChosen = 109,          // to the requester: the colour for its slot
    kPropertyEdited = 110,
    kPresetRootUp = 112,          // the preset browser goes one folder up ("folU")
    kPresetRootTop = 113,         // the preset browser's folder is cleared ("cleF")
    kPresetRestore = 114,         // the preset browser restores its place ("resP")
    kSearchListsChanged = 115,
    kSearchEnded = 116,           // data: the module type
    kSelectedFolderChanged = 117,
    kShowSelectedFolder = 118,    // a save selected the folder it wrote into (data: the list)
    kTagInspectorSwitched = 119,
    kDatabaseReady = 121,
    kDatabaseNotReady = 122,      // argument: 0 scan started, 1 scanning, 2 another instance scans
    kRescanNeeded = 123,
    kDirectoryMode = 124,         // the preset browser shows folders ("pbSD")
    kSearchMode = 125,            // the preset browser shows a search
    kSearchModeKeepSearch = 126,
    kRowsOrMarksChanged = 127,    // data: the list whose rows or marks changed
    kLoadBitmap = 128,            // from the image loader, with an int* counter
    kQueryMessagePane = 129,
    kScriptLine = 190,            // argument: the count; data: the script lines
    kCollectLinkTargets = 191,
    kMidiAssignChanged = 192,     // a pane follows the MIDI-learn selection
    kTwoColumnShown = 196,
    kShowTagGroup = 197,
    kInstallCompleted = 199,      // a sound set was installed
    kViewDetach = 200,
    kViewAttach = 201,
    kControlCreated = 202,
    kScrollDirection = 203,
    kModulatorActivityDone = 204,  // the end of a run of kModulatorActivity
};
}  // namespace OX_ViewMessage
