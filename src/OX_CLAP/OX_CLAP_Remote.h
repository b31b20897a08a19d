#pragma once
// Pieces of the parameters extension that work on plain engine records, so
// they can be checked without a host.
#include <cstdint>
#include <vector>

#include "platform/clap/ClapAbi.h"

struct ParamInfo;
class OX_ControllerLayoutPage;

// The CLAP flags of a parameter description.
uint32_t OX_CLAP_paramFlags(const ParamInfo& info);

// The controller layout's outer records are the remote-control sections, its
// inner records the pages; every page with at least one target is a CLAP
// page, counted in section order.
uint32_t OX_CLAP_remotePageCount(const std::vector<OX_ControllerLayoutPage>& layout);
// Page `index`: names cut to their fields, ids of the assigned published
// targets, CLAP_INVALID_ID (-1) for empty slots. False beyond the count.
bool OX_CLAP_fillRemotePage(const std::vector<OX_ControllerLayoutPage>& layout, uint32_t index,
                            clap_remote_controls_page_t* out);
