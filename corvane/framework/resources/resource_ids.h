// Corvane's resource ids that more than one file uses, each named once here; an id only one file
// uses is named in that file. The string table, bitmaps, cursors, dialogs and dialog controls
// share one number space, so a number may carry two names here, one per kind.
#pragma once

#include "platform/com/base_types.h"

namespace velk::corvane {

// Strings.
inline constexpr UINT kHelpFileId = 3179;     // "velk_csTarvos.hlp", the commands' and dialogs' help
inline constexpr UINT kProductNameId = 3199;  // "Tarvos": category and name prefix
inline constexpr UINT kErrorCaptionId = 3576;  // "Error", the caption of every error box
inline constexpr UINT kIdsCoordToolCaption = 3157;  // "Coordinate Tool"
inline constexpr UINT kIdsHillshadeMessage = 3181;
inline constexpr UINT kIdsHillshadeTooltip = 3183;  // "Hillshade"
inline constexpr UINT kIdsMosaicMessage = 3207;
inline constexpr UINT kIdsMosaicTooltip = 3208;    // "Extract"
inline constexpr UINT kIdsTemporary = 3245;      // "<Temporary>"
inline constexpr UINT kIdsSelectedDatasets = 3246;
inline constexpr UINT kIdsVisibleExtentDatasets = 3247;
inline constexpr UINT kIdsAllDatasets = 3248;
inline constexpr UINT kIdsSelectedRegion = 3249;
inline constexpr UINT kIdsNoInputLayer = 3250;       // "No input layer"
inline constexpr UINT kIdsNoOutputSpecified = 3251;  // "No output specified"
inline constexpr UINT kIdsOpenCaption = 3275;        // the open browser's caption
inline constexpr UINT kIdsSave = 3278;               // "Save"
inline constexpr UINT kIdsReplaceAllSettings = 3279;  // "This will replace all Zel settings ..."
inline constexpr UINT kIdsConfirmationCaption = 3280;  // "Confirmation"
inline constexpr UINT kIdsInvalidOutputWorkspace = 3281;
inline constexpr UINT kIdsAddZelLayersMenu = 3284;  // "Add Zel Layer(s)"
inline constexpr UINT kIdsCannotConvertSome = 3567;  // "Some features could not be converted"
inline constexpr UINT kIdsNone = 3578;               // "none"
inline constexpr UINT kIdsGridNameTooLong = 3595;
inline constexpr UINT kIdsOperationCancelled = 3707;  // "Operation cancelled"
inline constexpr UINT kIdsOverwriteQuestion = 3888;  // "Data with the same name exists. Overwrite?"

// Bitmaps, icons and cursors.
inline constexpr UINT kAddBitmapId = 3002;     // the observer lists' add button
inline constexpr UINT kBrowseBitmapId = 3005;  // the browse buttons' open folder (bitmap and icon)
inline constexpr UINT kPickBitmapId = 3009;    // the coordinate tool's; the pick-a-point buttons
inline constexpr UINT kRemoveBitmapId = 3013;  // the observer lists' remove button
inline constexpr UINT kThreatDomeBitmapId = 3014;
inline constexpr UINT kFlyThroughBitmapId = 3017;
inline constexpr UINT kHillshadeBitmapId = 3021;
inline constexpr UINT kMosaicBitmapId = 3030;
inline constexpr UINT kSnapCursorId = 3245;  // the coordinate tool's cursor over a point feature
inline constexpr UINT kToolCursorId = 3552;  // the map tools' cursor

// Dialogs.
inline constexpr int kFlyThroughDialogId = 3275;

// Dialog controls several dialogs share.
inline constexpr int kIdcRun = 3003;  // the line-of-sight dialogs' OK
inline constexpr int kIdcClear = 3006;
inline constexpr int kIdcPickStart = 3011;
inline constexpr int kIdcInputBrowse = 3025;
inline constexpr int kIdcFolderBrowse = 3026;
inline constexpr int kIdcOutputBrowse = 3036;
inline constexpr int kIdcDms = 3074;
inline constexpr int kIdcFolder = 3086;
inline constexpr int kIdcMgrs = 3089;
inline constexpr int kIdcCatalogName = 3090;  // the new catalog's name
inline constexpr int kIdcMapY = 3090;         // the coordinate tool's map y
inline constexpr int kIdcOutput = 3099;
inline constexpr int kIdcUtm = 3106;
inline constexpr int kIdcLongitude = 3109;  // the longitude, or x
inline constexpr int kIdcLatitude = 3110;   // the latitude, or y
inline constexpr int kIdcMgrsCheck = 3519;
inline constexpr int kIdcInput = 3542;
inline constexpr int kIdcLayerCombo = 3550;
inline constexpr int kIdcOutputDatum = 3556;
inline constexpr int kIdcNotationLabel = 3567;
inline constexpr int kIdcFeaturesLabel = 3569;    // the VPF export's features label
inline constexpr int kIdcInputDatumLabel = 3569;  // the table conversion's input datum label
inline constexpr int kIdcInputLabel = 3595;
inline constexpr int kIdcChoiceLabel = 3596;
inline constexpr int kIdcInputType = 3769;
inline constexpr int kIdcExistingLabel = 3770;
inline constexpr int kIdcNewLabel = 3772;
inline constexpr int kIdcHeightOffset = 3783;

}  // namespace velk::corvane
