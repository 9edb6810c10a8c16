// Where the creators that the class table (corvane/framework/commands/class_table.inc) names are declared: the
// object map includes this file. A subsystem that makes a class creatable adds its header here.
#pragma once

#include "corvane/catalog/data/load_data.h"
#include "corvane/catalog/data/new_catalog.h"
#include "corvane/catalog/layer_commands/add_layer_command.h"
#include "corvane/catalog/layer_commands/add_zel_layers_operation.h"
#include "corvane/catalog/layer_commands/selected_layer.h"
#include "corvane/catalog/mosaic/mosaic_command.h"
#include "corvane/catalog/options/options_sheet.h"
#include "corvane/catalog/vpf_export/vpf_export_command.h"
#include "corvane/coordinates/table_conversion/table_conversion_command.h"
#include "corvane/coordinates/coord_tool/coord_tool.h"
#include "corvane/coordinates/coord_tool/coord_tool_dockable.h"
#include "corvane/framework/commands/menus_toolbars.h"
#include "corvane/terrain/hillshade/hillshade_command.h"
#include "corvane/terrain/fly_through/fly_through_command.h"
#include "corvane/terrain/radial/radial_los_command.h"
#include "corvane/terrain/linear_los/linear_los_command.h"
#include "corvane/terrain/terrain_tools/terrain_tool_control.h"
#include "corvane/terrain/terrain_tools/terrain_tools.h"
#include "corvane/terrain/viewer3d/ddd_viewer.h"
#include "corvane/terrain/threat_dome/threat_dome_command.h"
#include "platform/registry/server_module.h"

