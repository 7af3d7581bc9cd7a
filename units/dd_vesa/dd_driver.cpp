// Driver and 3D device choice. The dialog of the resource library is the stand-in's chooser;
// without one there is no dialog and the primary driver is taken.
#include "units/dd_vesa/dd_driver.h"

#include <cstdio>
#include <cstring>

#include "platform/err.h"
#include "platform/reg.h"
#include "units/dd_vesa/dd_vesa.h"

// Finds the display drivers, settles on one and creates the DirectDraw objects from it. The choice
// comes from the registry; when nothing usable is stored, the dialog asks, writes the answer to
// the registry, and the choice is read from there again. The dialog also lists the 3D devices of a
// driver, and the enumeration callback filters them and condenses their capabilities into flags
// and blend modes. The two tables and their counts are shared by all these steps, and a chosen
// driver is a pointer into its table, so entries must stay in place while it is used.
dd_Driver dd_Drivers[DD_MAX_DRIVERS];
int32_t dd_DriverCount;
d3d_Card d3d_Cards[D3D_MAX_CARDS];
int32_t d3d_CardCount;

namespace {

constexpr char KEY_NAME[] = "dd_vesa";
constexpr char VALUE_DD[] = "dd_Guid";
constexpr char VALUE_D3D[] = "d3d_Guid";

int32_t g_last_driver = -1; // the dialog's last handled driver selection; survives dialogs
// Index into d3d_Cards, or -1 when there is no device; the dialog then stores the zero GUID.
int32_t g_device_sel = -1;

// Null becomes an empty text and longer ones are cut to 255 characters; the target must hold 256
// bytes.
void copy_text(char* out, const char* in) {
  snprintf(out, 256, "%s", in ? in : "");
}

// Appends one driver. The GUID is copied, so guid_ptr refers to the table's own copy; it stays
// null for an entry reported without a GUID. There is no room check on entry: returning 0 when the
// last place is filled ends the enumeration, and the count must be reset before the next one.
int driver_callback(const host_Guid* guid, const char* description, const char* name, void*) {
  dd_Driver& d = dd_Drivers[dd_DriverCount];
  d = {};
  if (guid) {
    d.guid = *guid;
    d.guid_ptr = &d.guid;
  }
  copy_text(d.description, description);
  copy_text(d.name, name);
  dd_DriverCount++;
  return dd_DriverCount < DD_MAX_DRIVERS ? 1 : 0;
}

bool is_zero(const host_Guid& g) {
  static const host_Guid zero = {};
  return memcmp(&g, &zero, sizeof g) == 0;
}

// One registry pass: sets *chosen and returns true when the stored value names a driver.
bool read_choice(host_Guid** chosen) {
  int32_t key = reg_OpenKey(KEY_NAME, REG_MODE_READ);
  if (key < 0) return false;
  bool taken = false;
  char text[REG_STRING_LEN];
  host_Guid guid;
  if (reg_ReadString(key, VALUE_DD, text) && dd_TextToGuid(text, &guid)) {
    // The zero GUID is a valid choice and means the driver without a GUID. It yields null together
    // with true, which keeps it apart from "nothing stored".
    if (is_zero(guid)) {
      *chosen = nullptr;
      taken = true;
    }
    // A stored GUID that matches no listed driver leaves the result false, so the caller asks
    // again.
    for (int32_t i = 0; i < dd_DriverCount && !taken; i++) {
      if (dd_Drivers[i].guid_ptr && memcmp(&dd_Drivers[i].guid, &guid, sizeof guid) == 0) {
        *chosen = dd_Drivers[i].guid_ptr;
        taken = true;
      }
    }
  }
  reg_CloseKey(key);
  return taken;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes up to 8 digits, as many as 32 bits hold, and writes the result only when all of them are
// valid: "1f" gives 1 * 16 + 15 = 31.
bool read_hex(const char* s, int digits, uint32_t* out) {
  uint32_t v = 0;
  for (int i = 0; i < digits; i++) {
    int h = hex_value(s[i]);
    if (h < 0) return false;
    v = v << 4 | uint32_t(h);
  }
  *out = v;
  return true;
}

// Combo 103: the last hardware device, else entry 0.
int32_t default_device() {
  // For hardware, software, hardware the result is 2; for software devices alone it is 0, and for
  // an empty table -1.
  int32_t sel = d3d_CardCount > 0 ? 0 : -1;
  for (int32_t i = 0; i < d3d_CardCount; i++)
    if (!(d3d_Cards[i].info[1] & D3D_INFO2_SOFTWARE)) sel = i;
  return sel;
}

void enumerate_devices(host_DD* dd) {
  // The callback appends, so the table has to be emptied first. It reads the colour depth through
  // the pointer to bits.
  d3d_CardCount = 0;
  int32_t bits = dd_BitPlanes;
  dd_Result = host_DDEnumDevices(dd, d3d_EnumDeviceCallback, &bits);
  if (dd_Result != HOST_DD_OK) dd_Error(__FILE__, __LINE__, "host_DDEnumDevices(dd, d3d_EnumDeviceCallback)");
}

// A selection in combo 102: the devices of that driver through a temporary object.
void driver_selected(int32_t index) {
  // Selecting the same driver again keeps the device list already made.
  if (index == g_last_driver) return;
  g_last_driver = index;
  d3d_CardCount = 0;
  host_DD* base = nullptr;
  host_DD* dd = nullptr;
  dd_Result = host_DDCreate(dd_Drivers[index].guid_ptr, &base);
  if (dd_Result != HOST_DD_OK) {
    dd_Error(__FILE__, __LINE__, "host_DDCreate(guid, &base)");
    return;
  }
  dd_Result = host_DDQueryInterface4(base, &dd);
  if (dd_Result == HOST_DD_OK) {
    enumerate_devices(dd);
    // The device entries are copies, so they outlive the temporary objects; the derived interface
    // is released before its base.
    host_DDRelease(dd);
  } else {
    dd_Error(__FILE__, __LINE__, "host_DDQueryInterface4(base, &dd)");
  }
  host_DDRelease(base);
}

// Entries read description, " (", name and ")".
void entry_text(char* out, const char* description, const char* name) {
  // Two texts of up to 255 characters plus three more and the terminator need 514 bytes, which
  // fits in 520.
  snprintf(out, 520, "%s (%s)", description, name);
}

int32_t choose_device(host_DDChooserProc chooser) {
  int32_t sel = default_device();
  // With one device or none there is nothing to ask.
  if (d3d_CardCount <= 1) return sel;
  static char texts[D3D_MAX_CARDS][520];
  const char* entries[D3D_MAX_CARDS];
  for (int32_t i = 0; i < d3d_CardCount; i++) {
    entry_text(texts[i], d3d_Cards[i].description, d3d_Cards[i].name);
    entries[i] = texts[i];
  }
  int32_t chosen = chooser("3D device", entries, d3d_CardCount, sel);
  // Any index out of range, such as that of a cancelled choice, falls back to the default.
  return chosen >= 0 && chosen < d3d_CardCount ? chosen : sel;
}

// Condenses c.desc into the info bits, filters, texture limits and blend modes. The caller must
// have set desc and the software bit in info[1] and cleared the rest, because fields of an
// unsupported group are not written.
void derive_info(d3d_Card& c) {
  const host_D3DDeviceDesc& d = c.desc;
  const host_D3DPrimCaps& t = d.tri_caps;
  uint8_t software = c.info[1] & D3D_INFO2_SOFTWARE;
  uint8_t a = 0, b = software;
  // Texturing counts as usable only with a depth or buffer size entry, triangle capabilities, and
  // blending by add or modulate together.
  bool texturing = (d.flags & (HOST_D3DDD_DEVICEZBUFFERBITDEPTH | HOST_D3DDD_MAXBUFFERSIZE)) &&
                   (d.flags & HOST_D3DDD_TRICAPS) &&
                   (t.texture_blend_caps & (HOST_D3DPTBLENDCAPS_ADD | HOST_D3DPTBLENDCAPS_MODULATE));
  if ((d.flags & HOST_D3DDD_COLORMODEL) && d.clipping == 1) a |= D3D_INFO_CLIPPING;
  c.zmode = 0;
  if (d.flags & HOST_D3DDD_TRICAPS) {
    // A device that removes hidden surfaces without a z-buffer is the one case not marked as
    // having one; the w-buffer bit depends on this mark.
    if (!(t.raster_caps & HOST_D3DPRASTERCAPS_ZBUFFERLESSHSR)) a |= D3D_INFO_ZBUFFER;
    c.zmode = (a & D3D_INFO_ZBUFFER) ? 1 : 0;
    if ((a & D3D_INFO_ZBUFFER) && (t.raster_caps & HOST_D3DPRASTERCAPS_WBUFFER)) b |= D3D_INFO2_WBUFFER;
    if (t.raster_caps & HOST_D3DPRASTERCAPS_DITHER) a |= D3D_INFO_DITHER;
    if (t.raster_caps & HOST_D3DPRASTERCAPS_ANTIALIASSORTINDEPENDENT) a |= D3D_INFO_ANTIALIAS;
    if (t.shade_caps & (HOST_D3DPSHADECAPS_ALPHAGOURAUDBLEND | HOST_D3DPSHADECAPS_ALPHAFLATBLEND)) a |= D3D_INFO_ALPHA;
    // Stippling is considered only as a substitute, when the device reports no alpha shading.
    if (!(a & D3D_INFO_ALPHA) &&
        ((t.shade_caps & HOST_D3DPSHADECAPS_ALPHAFLATSTIPPLED) || (t.raster_caps & HOST_D3DPRASTERCAPS_STIPPLE)))
      a |= D3D_INFO_STIPPLE_ALPHA;
    if (!(a & D3D_INFO_ALPHA) && (a & D3D_INFO_STIPPLE_ALPHA)) b |= D3D_INFO2_STIPPLE_ONLY;
    if (t.raster_caps & HOST_D3DPRASTERCAPS_FOGVERTEX) b |= D3D_INFO2_FOGVERTEX;
  }
  if (texturing) {
    if (t.texture_caps & HOST_D3DPTEXTURECAPS_PERSPECTIVE) a |= D3D_INFO_PERSPECTIVE;
    if (t.texture_filter_caps & HOST_D3DPTFILTERCAPS_LINEAR) a |= D3D_INFO_BILINEAR;
    // Stays 1 when no mipmap filter is reported. Which capability bits count for 2 and 3 depends
    // on whether linear filtering was found above.
    c.mip_filter = 1;
    if (a & D3D_INFO_BILINEAR) {
      if (t.texture_filter_caps & HOST_D3DPTFILTERCAPS_LINEARMIPLINEAR)
        c.mip_filter = 3;
      else if (t.texture_filter_caps & HOST_D3DPTFILTERCAPS_MIPLINEAR)
        c.mip_filter = 2;
    } else {
      if (t.texture_filter_caps & HOST_D3DPTFILTERCAPS_LINEARMIPNEAREST)
        c.mip_filter = 3;
      else if (t.texture_filter_caps & HOST_D3DPTFILTERCAPS_MIPNEAREST)
        c.mip_filter = 2;
    }
    if (t.raster_caps & HOST_D3DPRASTERCAPS_SUBPIXEL) b |= D3D_INFO2_SUBPIXEL;
    // Needs two textures at once and the modulate operation, and is never set for software
    // devices.
    if (d.max_simultaneous_textures >= 2 && (d.texture_op_caps & HOST_D3DTEXOPCAPS_MODULATE) && !software)
      b |= D3D_INFO2_MULTITEXTURE;
    c.min_tex_width = int32_t(d.min_texture_width);
    c.min_tex_height = int32_t(d.min_texture_height);
    // A maximum of 0 means that the device names no limit, so 1024 is assumed.
    c.max_tex_width = d.max_texture_width ? int32_t(d.max_texture_width) : 1024;
    c.max_tex_height = d.max_texture_height ? int32_t(d.max_texture_height) : 1024;
    uint32_t dst = t.dest_blend_caps, src = t.src_blend_caps;
    // Tries the blend pairs from true alpha blending down to cruder ones. A device offering just
    // ONE for both sides, for example, ends with additive ONE and ONE.
    if ((dst & HOST_D3DPBLENDCAPS_INVSRCALPHA) && (src & HOST_D3DPBLENDCAPS_SRCALPHA)) {
      c.trans_destblend = HOST_D3DBLEND_INVSRCALPHA, c.trans_srcblend = HOST_D3DBLEND_SRCALPHA;
    } else if (dst & HOST_D3DPBLENDCAPS_INVSRCALPHA) {
      c.trans_destblend = HOST_D3DBLEND_INVSRCALPHA, c.trans_srcblend = HOST_D3DBLEND_ONE;
    } else if ((dst & HOST_D3DPBLENDCAPS_ONE) && (src & HOST_D3DPBLENDCAPS_ONE)) {
      c.trans_destblend = HOST_D3DBLEND_ONE, c.trans_srcblend = HOST_D3DBLEND_ONE;
    } else if (dst & HOST_D3DPBLENDCAPS_SRCCOLOR) {
      c.trans_destblend = HOST_D3DBLEND_SRCCOLOR, c.trans_srcblend = HOST_D3DBLEND_ONE;
    } else if (dst & HOST_D3DPBLENDCAPS_DESTCOLOR) {
      c.trans_destblend = HOST_D3DBLEND_DESTCOLOR, c.trans_srcblend = HOST_D3DBLEND_ONE;
    } else {
      // ZERO and ONE simply overwrite the target, so nothing is see-through and the alpha flag is
      // withdrawn.
      c.trans_destblend = HOST_D3DBLEND_ZERO, c.trans_srcblend = HOST_D3DBLEND_ONE;
      a &= uint8_t(~D3D_INFO_ALPHA);
    }
    // Glow prefers plain addition and otherwise shares the pair chosen for transparency.
    if ((dst & HOST_D3DPBLENDCAPS_ONE) && (src & HOST_D3DPBLENDCAPS_ONE)) {
      c.glow_destblend = HOST_D3DBLEND_ONE, c.glow_srcblend = HOST_D3DBLEND_ONE;
    } else {
      c.glow_destblend = c.trans_destblend, c.glow_srcblend = c.trans_srcblend;
    }
  }
  c.info[0] = a;
  c.info[1] = b;
}

} // namespace

// Writes 35 characters in groups of 8, 4, 4 and 16 digits, without braces or a dash inside the
// last group. dd_TextToGuid accepts exactly this form. The buffer must hold DD_GUID_TEXT_SIZE
// bytes.
char* dd_GuidToText(const host_Guid* guid, char* buffer) {
  if (!guid || !buffer) return nullptr;
  const uint8_t* d = guid->data4;
  snprintf(buffer, DD_GUID_TEXT_SIZE, "%08x-%04x-%04x-%02x%02x%02x%02x%02x%02x%02x%02x", guid->data1,
           unsigned(guid->data2), unsigned(guid->data3), d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
  return buffer;
}

int32_t dd_TextToGuid(const char* text, host_Guid* out) {
  if (!text || !text[0] || !out) return 0;
  // The length is tested first, so the fixed positions read here and below lie within the text.
  if (strlen(text) != 35 || text[8] != '-' || text[13] != '-' || text[18] != '-') return 0;
  // Parsed into a local, so a bad digit further on leaves the caller's GUID untouched.
  host_Guid g = {};
  uint32_t v;
  if (!read_hex(text, 8, &g.data1)) return 0;
  if (!read_hex(text + 9, 4, &v)) return 0;
  g.data2 = uint16_t(v);
  if (!read_hex(text + 14, 4, &v)) return 0;
  g.data3 = uint16_t(v);
  for (int i = 0; i < 8; i++) {
    if (!read_hex(text + 19 + 2 * i, 2, &v)) return 0;
    g.data4[i] = uint8_t(v);
  }
  *out = g;
  return 1;
}

int32_t dd_CreateDD(int32_t mode, int32_t bits, host_Window* parent, int32_t) {
  // Both objects exist already, so a repeated call succeeds without choosing again.
  if (dd_DDBase && dd_DD) return 1;
  dd_DriverCount = 0;
  uint32_t flags = 0;
  // Secondary and non-display drivers are listed for the two full-screen modes only.
  if (mode == DD_MODE_FULLSCREEN || mode == DD_MODE_FULLSCREENSOFT)
    flags = HOST_DDENUM_ATTACHEDSECONDARYDEVICES | HOST_DDENUM_DETACHEDSECONDARYDEVICES |
            HOST_DDENUM_NONDISPLAYDEVICES;
  dd_Result = host_DDEnumerateDrivers(driver_callback, nullptr, flags);
  if (dd_Result != HOST_DD_OK) {
    dd_Error(__FILE__, __LINE__, "host_DDEnumerateDrivers(driver_callback, nullptr, flags)");
    return 0;
  }
  if (dd_DriverCount == 0) return 0;
  host_Guid* chosen = nullptr;
  // A single driver is taken without a look at the registry or a dialog.
  if (dd_DriverCount == 1) {
    chosen = dd_Drivers[0].guid_ptr;
  } else if (!read_choice(&chosen)) {
    dd_ModeDialog(bits, 0, parent, 0, nullptr);
    // Without a dialog or a stored result the choice stays null, which asks for the primary
    // driver.
    if (!read_choice(&chosen)) chosen = nullptr;
  }
  dd_Result = host_DDCreate(chosen, &dd_DDBase);
  if (dd_Result != HOST_DD_OK) {
    dd_DDBase = nullptr;
    err_Message("Unable to create DirectDraw-Object");
    return 0;
  }
  dd_Result = host_DDQueryInterface4(dd_DDBase, &dd_DD);
  if (dd_Result != HOST_DD_OK) {
    dd_Error(__FILE__, __LINE__, "host_DDQueryInterface4(dd_DDBase, &dd_DD)");
    // The base is released and both pointers cleared, so a later call starts from the beginning.
    host_DDRelease(dd_DDBase);
    dd_DDBase = nullptr;
    dd_DD = nullptr;
    return 0;
  }
  return 1;
}

// Returning 1 goes on to the next device, also after one that was rejected; 0 ends the enumeration
// once the table is full.
int d3d_EnumDeviceCallback(const host_Guid* guid, const char* description, const char* name,
                           const host_D3DDeviceDesc* hardware, const host_D3DDeviceDesc* emulation, void* bits) {
  if (d3d_CardCount >= D3D_MAX_CARDS) return 0;
  int32_t depth = bits ? *static_cast<const int32_t*>(bits) : 0;
  // Any other depth gives no flag at all, so every device fails the test below.
  uint32_t depth_flag = depth == 8    ? HOST_DDBD_8
                        : depth == 16 ? HOST_DDBD_16
                        : depth == 24 ? HOST_DDBD_24
                        : depth == 32 ? HOST_DDBD_32
                                      : 0u;
  // A hardware description without a colour model means no hardware support; the emulation's
  // description is then used and the card marked as software.
  bool hw = hardware && hardware->color_model != 0;
  const host_D3DDeviceDesc* used = hw ? hardware : emulation;
  if (!used) return 1;
  if (!(used->render_bit_depth & depth_flag) || used->color_model == HOST_D3DCOLOR_MONO ||
      !(used->flags & HOST_D3DDD_TRICAPS))
    return 1;
  d3d_Card& c = d3d_Cards[d3d_CardCount];
  c = {};
  if (guid) c.Guid = *guid;
  copy_text(c.description, description);
  copy_text(c.name, name);
  c.desc = *used;
  // Must be set before derive_info(), which reads the software bit from here.
  c.info[1] = hw ? 0 : D3D_INFO2_SOFTWARE;
  derive_info(c);
  d3d_CardCount++;
  return d3d_CardCount >= D3D_MAX_CARDS ? 0 : 1;
}

void dd_ModeDialog(int32_t bits, int32_t, host_Window*, int32_t devices_only, host_DD* d3d) {
  host_DDChooserProc chooser = host_DDChooser();
  if (!chooser) return; // no resource library, no dialog
  // enumerate_devices() takes the depth from this global, so it has to be set before any device is
  // listed.
  dd_BitPlanes = bits;
  int32_t driver_sel = -1;
  if (!devices_only) {
    if (dd_DriverCount <= 0) return;
    static char texts[DD_MAX_DRIVERS][520];
    const char* entries[DD_MAX_DRIVERS];
    for (int32_t i = 0; i < dd_DriverCount; i++) {
      entry_text(texts[i], dd_Drivers[i].description, dd_Drivers[i].name);
      entries[i] = texts[i];
    }
    driver_sel = 0;
    // Entry 0 is the chooser's default, so its devices are listed beforehand and still fit when
    // the choice is cancelled.
    driver_selected(0);
    int32_t chosen = chooser("Display driver", entries, dd_DriverCount, 0);
    if (chosen >= 0 && chosen < dd_DriverCount) {
      driver_sel = chosen;
      driver_selected(chosen);
    }
  } else if (d3d) {
    // The devices come from the caller's object here, and the stored driver is left unchanged
    // below.
    enumerate_devices(d3d);
  } else {
    d3d_CardCount = 0;
  }
  g_device_sel = choose_device(chooser);

  // Closing writes the selection.
  int32_t key = reg_OpenKey(KEY_NAME, REG_MODE_WRITE);
  if (key < 0) return;
  char text[DD_GUID_TEXT_SIZE];
  if (!devices_only) {
    const host_Guid* g = dd_Drivers[driver_sel].guid_ptr;
    reg_WriteString(key, VALUE_DD, g ? dd_GuidToText(g, text) : DD_ZERO_GUID_TEXT);
  }
  reg_WriteString(key, VALUE_D3D, g_device_sel >= 0 ? dd_GuidToText(&d3d_Cards[g_device_sel].Guid, text)
                                                    : DD_ZERO_GUID_TEXT);
  reg_CloseKey(key);
}

void dd_DriverReset() {
  for (dd_Driver& d : dd_Drivers) d = {};
  dd_DriverCount = 0;
  for (d3d_Card& c : d3d_Cards) c = {};
  d3d_CardCount = 0;
  // With -1, the next selection lists its devices again even if it is the driver chosen last.
  g_last_driver = -1;
  g_device_sel = -1;
}
