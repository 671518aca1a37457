export function MainWindow() {
  return <div className="app" />;
}
