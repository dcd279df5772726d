// The building blocks every tab uses: a group of rows, a switch row and a picker bound to a menu.
import type { ReactNode } from "react";
import type { MenuType } from "../../../catalogs/options";
import { useMenu } from "../../../stores/menu";
import { useUiPreferences, type UiBooleanKey } from "../../../stores/uiPreferences";
import { PickerButton, SettingsRow, Switch } from "../../../components/controls";

export function Group({ heading, busy, children }: { heading?: string; busy?: boolean; children: ReactNode }) {
  return (
    <section className="set-group">
      {heading && <h3 className="set-group-h">{heading}</h3>}
      <div className="inset-list" aria-busy={busy}>
        {children}
      </div>
    </section>
  );
}

/** A picker showing `value` that opens the `menu` choice menu at the click. */
export function MenuPicker({ menu, value, label }: { menu: MenuType; value: string; label: string }) {
  const openMenu = useMenu((s) => s.openMenu);
  return <PickerButton value={value} title={label} onPick={(x, y) => openMenu(menu, x, y)} />;
}

/** A row whose switch writes the opposite of a `UiPreferences` flag. */
export function SwitchRow({
  icon,
  label,
  sub,
  setting,
}: {
  icon: ReactNode;
  label: string;
  sub?: string;
  setting: UiBooleanKey;
}) {
  const on = useUiPreferences((s) => s[setting]);
  const setBool = useUiPreferences((s) => s.setBool);
  return (
    <SettingsRow icon={icon} label={label} sub={sub}>
      <Switch on={on} label={label} onToggle={() => setBool(setting, !useUiPreferences.getState()[setting])} />
    </SettingsRow>
  );
}
