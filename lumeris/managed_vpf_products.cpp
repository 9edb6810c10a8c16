/*
 * Decides from plain text which VPF product a catalog value or library prefix belongs to, and
 * splits library feature class names. The prefix functions pass the text to productline as UTF-8
 * and convert its answer back.
 */
#include "lumeris/managed_vpf_products.h"
#include "platform/com/plain_text.h"
#include "platform/com/text.h"
#include "platform/productline/catalog_scan.h"

#include <cwctype>

namespace velk::lumeris {
namespace {

bool Has(const std::wstring& text, const wchar_t* part) {
  return text.find(part) != std::wstring::npos;
}

}  // namespace

std::wstring ManagedVpfPrefix(const std::wstring& product) {
  return FromUtf8(productline::KnownVpfProductPrefix(ToUtf8(product)));
}

std::wstring ManagedVpfClassPrefix(const std::wstring& product) {
  return FromUtf8(productline::VpfProductPrefix(ToUtf8(product)));
}

VpfProductKind ClassifyVpfProduct(const std::wstring& text) {
  const std::wstring t = ToLower(text);
  // uvmap is tested first because it also contains vmap. Within vmap a 1 wins over a 0, so
  // "vmaplv1" gives kind 2 and "vmaplv0" gives kind 1.
  if (Has(t, L"uvmap")) return {4, L"VMAP$UVMAP"};
  if (Has(t, L"vmap")) {
    if (Has(t, L"1")) return {2, L"VMAP$VMAP Level 1"};
    if (Has(t, L"0")) return {1, L"VMAP$VMAP Level 0"};
    return {3, L"VMAP$VMAP Level 2"};
  }
  if (Has(t, L"dnc")) {
    if (Has(t, L"dnca")) return {5, L"DNC$DNC Approach"};
    if (Has(t, L"dncc")) return {5, L"DNC$DNC Coastal"};
    if (Has(t, L"dncg")) return {5, L"DNC$DNC General"};
    if (Has(t, L"dnch")) return {5, L"DNC$DNC Harbor"};
    return {5, L""};
  }
  return {};
}

std::wstring ScaleTableKey(const std::wstring& productKey) {
  const VpfProductKind k = ClassifyVpfProduct(productKey);
  return k.kind >= 1 && k.kind <= 4 ? k.key : L"";
}

bool SplitLibraryClassName(const std::wstring& name, const std::wstring& prefix,
                           std::wstring* coverage, std::wstring* featureClass) {
  if (prefix.empty() || name.size() <= prefix.size() + 1 || name[prefix.size()] != L'_' ||
      ToLower(name.substr(0, prefix.size())) != ToLower(prefix))
    return false;
  const std::wstring rest = name.substr(prefix.size() + 1);
  const std::size_t cut = rest.find(L'_');
  // The cut is at the first underscore after the prefix, so "dnch_cov_feat_a" with prefix "DNCH"
  // gives coverage "cov" and class "feat_a"; the outputs are written only on success.
  if (cut == std::wstring::npos || cut == 0 || cut + 1 >= rest.size()) return false;
  *coverage = rest.substr(0, cut);
  *featureClass = rest.substr(cut + 1);
  return true;
}

}  // namespace velk::lumeris
